/*
 * Turns the JSON arguments of a call into strings or typed records, or into an error naming what
 * was wrong. Single-value decoders fetch one top-level argument and copy it out. Record decoders
 * use a reader that first fetches the `params` object, then reads its members one after another.
 * The first failure is kept, later reads return defaults, and the last step hands back either that
 * error or the record.
 */
#include "lib/command_decoding.hpp"

#include <nlohmann/json.hpp>

namespace orvane {

namespace {

    using nlohmann::json;

    // Words a JSON type for an error message: "an array", "a string", but plain "null" with no
    // article.
    std::string a_type_name(json const& value)
    {
        switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::array:
        case json::value_t::object:
            return std::string("an ") + value.type_name();
        default:
            return std::string("a ") + value.type_name();
        }
    }

    std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

    std::string argument_of(std::string_view argument, std::string_view command)
    {
        return "argument " + quoted(argument) + " of command " + quoted(command);
    }

    // The named argument from the call's object; a call whose arguments are not
    // an object has none.
    Result<json const*> argument(
        std::string_view command, json const& args, std::string_view name, json::value_t type, char const* type_text)
    {
        auto const found = args.is_object() ? args.find(name) : args.end();
        // An absent name and non-object arguments give the same message, while a member that is
        // present but null counts as a type mismatch and reads "got null".
        if (!args.is_object() || found == args.end())
            return Error { "Missing " + argument_of(name, command) };
        if (found->type() != type)
            return Error { "Invalid " + argument_of(name, command) + ": expected " + type_text + ", got "
                + a_type_name(*found) };
        // Points into `args`, so it is valid only while the caller's JSON lives unchanged.
        return &*found;
    }

    // Reads the members of a `params` record, remembering the first rejection.
    class RecordReader {
    public:
        // Keeps a view of the command name and a pointer into `args`; both must outlive the
        // reader, which the decoders ensure by using it only as a local.
        RecordReader(std::string_view command, json const& args)
            : m_command(command)
        {
            auto record = argument(command, args, "params", json::value_t::object, "an object");
            if (record)
                m_record = *record;
            else
                m_error = record.error();
        }

        // An empty result means either an empty member or a rejection; only `finish` tells them
        // apart, so the value must not be relied on before it.
        std::string string(std::string_view name)
        {
            auto const* member = find(name, json::value_t::string, "a string");
            return member ? member->get<std::string>() : std::string();
        }

        bool boolean(std::string_view name)
        {
            auto const* member = find(name, json::value_t::boolean, "a boolean");
            return member ? member->get<bool>() : false;
        }

        // Call it after the last read, since an error found later would go unreported. On an error
        // the partly filled record is dropped.
        template <typename Record> Result<Record> finish(Record record)
        {
            if (m_error)
                return *m_error;
            return record;
        }

    private:
        json const* find(std::string_view name, json::value_t type, char const* type_text)
        {
            // Also guards the pointer: `m_record` stays null only when the constructor stored an
            // error, so past this check it can be dereferenced.
            if (m_error)
                return nullptr;
            auto const found = m_record->find(name);
            if (found == m_record->end()) {
                m_error = Error { "Invalid " + argument_of("params", m_command) + ": missing member " + quoted(name) };
                return nullptr;
            }
            if (found->type() != type) {
                m_error = Error { "Invalid " + argument_of("params", m_command) + ": member " + quoted(name)
                    + " must be " + type_text + ", got " + a_type_name(*found) };
                return nullptr;
            }
            return &*found;
        }

        std::string_view m_command;
        json const* m_record { nullptr };
        std::optional<Error> m_error;
    };

}

Result<std::string> decode_path(std::string_view command, json const& args)
{
    auto path = argument(command, args, "path", json::value_t::string, "a string");
    if (!path)
        return path.error();
    return (*path)->get<std::string>();
}

Result<std::string> decode_download_id(std::string_view command, json const& args)
{
    auto download_id = argument(command, args, "downloadId", json::value_t::string, "a string");
    if (!download_id)
        return download_id.error();
    return (*download_id)->get<std::string>();
}

Result<std::string> decode_product_key(std::string_view command, json const& args)
{
    auto product_key = argument(command, args, "productKey", json::value_t::string, "a string");
    if (!product_key)
        return product_key.error();
    return (*product_key)->get<std::string>();
}

Result<DownloadParams> decode_download_params(std::string_view command, json const& args)
{
    RecordReader reader(command, args);
    DownloadParams params;
    // The order of the reads decides which error is reported: with both productCode and installDir
    // missing, the message names productCode.
    params.productCode = reader.string("productCode");
    params.downloadId = reader.string("downloadId");
    params.installDir = reader.string("installDir");
    return reader.finish(std::move(params));
}

Result<RepairParams> decode_repair_params(std::string_view command, json const& args)
{
    RecordReader reader(command, args);
    RepairParams params;
    params.productKey = reader.string("productKey");
    params.downloadId = reader.string("downloadId");
    return reader.finish(std::move(params));
}

Result<ChangeInstallParams> decode_change_install_params(std::string_view command, json const& args)
{
    RecordReader reader(command, args);
    ChangeInstallParams params;
    params.productKey = reader.string("productKey");
    params.newInstallPath = reader.string("newInstallPath");
    return reader.finish(std::move(params));
}

Result<DeleteParams> decode_delete_params(std::string_view command, json const& args)
{
    RecordReader reader(command, args);
    DeleteParams params;
    params.product_key = reader.string("product_key");
    params.installPath = reader.string("installPath");
    // Must be a JSON boolean: 0 or "false" is rejected rather than converted, and an absent member
    // is an error, not a silent false.
    params.delete_files = reader.boolean("delete_files");
    return reader.finish(std::move(params));
}

}
