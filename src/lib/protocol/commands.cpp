/*
 * Translates command arguments between JSON and parameter records, in both directions. The decode
 * functions leave the checks to the argument decoding and the _args functions build the same
 * shape, so the member names of each pair must change together. Where a RecordReader is used, the
 * members are read first and finish comes last, since only its result tells whether the values
 * read are real.
 */
#include "lib/protocol/commands.hpp"

#include "lib/protocol/argument_decoding.hpp"

namespace orvane {

using nlohmann::json;

// Checks only that the argument is there and is a string; an empty or relative path passes.
Result<std::string> decode_path(std::string_view command, json const& args)
{
    return string_argument(command, args, "path");
}

Result<std::vector<std::string>> decode_paths(std::string_view command, json const& args)
{
    return string_list_argument(command, args, "paths");
}

Result<std::string> decode_download_id(std::string_view command, json const& args)
{
    return string_argument(command, args, "downloadId");
}

Result<std::string> decode_product_key(std::string_view command, json const& args)
{
    return string_argument(command, args, "productKey");
}

// The order of the reads decides which error is reported: with both productCode and installDir
// missing, the answer names productCode.
Result<DownloadParams> decode_download_params(std::string_view command, json const& args)
{
    RecordReader reader(command, args, "params");
    DownloadParams params;
    params.product_code = reader.string("productCode");
    params.download_id = reader.string("downloadId");
    params.install_dir = reader.string("installDir");
    return reader.finish(std::move(params));
}

Result<RepairParams> decode_repair_params(std::string_view command, json const& args)
{
    RecordReader reader(command, args, "params");
    RepairParams params;
    params.product_key = reader.string("productKey");
    params.download_id = reader.string("downloadId");
    return reader.finish(std::move(params));
}

Result<ChangeInstallParams> decode_change_install_params(std::string_view command, json const& args)
{
    RecordReader reader(command, args, "params");
    ChangeInstallParams params;
    params.product_key = reader.string("productKey");
    params.new_install_path = reader.string("newInstallPath");
    return reader.finish(std::move(params));
}

Result<DeleteParams> decode_delete_params(std::string_view command, json const& args)
{
    RecordReader reader(command, args, "params");
    DeleteParams params;
    params.product_key = reader.string("product_key");
    params.install_path = reader.string("installPath");
    // There is no default: leaving the member out, or sending null or a text, rejects the command,
    // so `false` is never assumed for the caller.
    params.delete_files = reader.boolean("delete_files");
    return reader.finish(std::move(params));
}

// Reports no error, just nullopt at the first thing that does not fit. It can therefore still find
// the id in arguments that decode_download_params rejects, for example when installDir is missing.
std::optional<std::string> peek_download_id(json const& args)
{
    if (!args.is_object())
        return std::nullopt;
    auto const params = args.find("params");
    if (params == args.end() || !params->is_object())
        return std::nullopt;
    // The type of `params` was tested above because find on anything but an object finds nothing
    // to return.
    auto const id = params->find("downloadId");
    if (id == params->end() || !id->is_string())
        return std::nullopt;
    return id->get<std::string>();
}

json download_product_args(DownloadParams const& params)
{
    // The outer braces make an object with the one member "params"; its value is an object again,
    // the nested record that RecordReader expects.
    return { { "params",
        { { "productCode", params.product_code }, { "downloadId", params.download_id },
            { "installDir", params.install_dir } } } };
}

json repair_installation_args(RepairParams const& params)
{
    return { { "params", { { "productKey", params.product_key }, { "downloadId", params.download_id } } } };
}

json change_install_path_args(ChangeInstallParams const& params)
{
    return { { "params", { { "productKey", params.product_key }, { "newInstallPath", params.new_install_path } } } };
}

// decode_delete_params reads back what is built here; `delete_files` must stay a JSON boolean, as
// the reader refuses a number or a text.
json delete_installation_args(DeleteParams const& params)
{
    return { { "params",
        { { "product_key", params.product_key }, { "installPath", params.install_path },
            { "delete_files", params.delete_files } } } };
}

}
