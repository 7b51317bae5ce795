/*
 * Takes typed values out of a call's JSON arguments, or answers an Error that names the argument,
 * the call and the reason. Single arguments are looked up by `argument`, mostly by way of
 * typed_argument, which adds the type check. RecordReader does the same for the members of a
 * nested object and holds on to the first error, so a caller can read them all in a row and ask
 * once, in finish. Values are passed around as pointers into `args`, which has to stay alive and
 * unchanged meanwhile.
 */
#include "lib/protocol/argument_decoding.hpp"

namespace orvane {

namespace {

    using nlohmann::json;

    // Puts the article before the type for the error texts: "an array", "an object", "a string",
    // but plain "null".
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

    std::string argument_of(std::string_view argument, std::string_view call)
    {
        return "argument " + quoted(argument) + " of command " + quoted(call);
    }

    // The named argument from the call's object; a call whose arguments are not
    // an object has none.
    Result<json const*> argument(std::string_view call, json const& args, std::string_view name)
    {
        auto const found = args.is_object() ? args.find(name) : args.end();
        if (!args.is_object() || found == args.end())
            return Error { "Missing " + argument_of(name, call) };
        return &*found;
    }

    // The type must match exactly. That suits texts, arrays and objects, but whole numbers have
    // two types in this library, so unsigned_argument does its own check.
    Result<json const*> typed_argument(
        std::string_view call, json const& args, std::string_view name, json::value_t type, char const* type_text)
    {
        auto found = argument(call, args, name);
        if (!found)
            return found;
        if ((*found)->type() != type)
            return invalid_argument(call, name, std::string("expected ") + type_text + ", got " + a_type_name(**found));
        return found;
    }

}

Error invalid_argument(std::string_view call, std::string_view name, std::string_view reason)
{
    return Error { "Invalid " + argument_of(name, call) + ": " + std::string(reason) };
}

Result<std::string> string_argument(std::string_view call, json const& args, std::string_view name)
{
    auto found = TRY(typed_argument(call, args, name, json::value_t::string, "a string"));
    return (found)->get<std::string>();
}

Result<std::uint64_t> unsigned_argument(std::string_view call, json const& args, std::string_view name)
{
    auto found = TRY(argument(call, args, name));
    // A parsed 7 is unsigned, a 7 built in code is signed: both count.
    json const& value = *found;
    // 0 and 7 pass; -1 and 7.0 are refused. The unsigned test comes first so that values too large
    // for a signed 64-bit number are not converted to one.
    bool const counts = value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
    if (!counts)
        return invalid_argument(call, name, "expected a non-negative integer, got " + a_type_name(value));
    return (found)->get<std::uint64_t>();
}

Result<std::vector<std::string>> string_list_argument(std::string_view call, json const& args, std::string_view name)
{
    auto found = TRY(typed_argument(call, args, name, json::value_t::array, "an array"));
    std::vector<std::string> items;
    // An empty array gives an empty list. A single item that is not a string rejects the whole
    // argument.
    for (json const& item : *found) {
        if (!item.is_string())
            return invalid_argument(call, name, "expected an array of strings, got " + a_type_name(item) + " in it");
        items.push_back(item.get<std::string>());
    }
    return items;
}

Result<bool> optional_boolean_argument(std::string_view call, json const& args, std::string_view name, bool fallback)
{
    auto const found = args.is_object() ? args.find(name) : args.end();
    // An argument given as null counts as left out. One of another type is an error and does not
    // fall back.
    if (!args.is_object() || found == args.end() || found->is_null())
        return fallback;
    if (!found->is_boolean())
        return invalid_argument(call, name, "expected a boolean, got " + a_type_name(*found));
    return found->get<bool>();
}

// Call and record name are kept as views and the record as a pointer into `args`, so all three
// must outlive the reader. `m_record` stays null when `m_error` is set here.
RecordReader::RecordReader(std::string_view call, json const& args, std::string_view record_name)
    : m_call(call)
    , m_record_name(record_name)
{
    auto record = typed_argument(call, args, record_name, json::value_t::object, "an object");
    if (record)
        m_record = *record;
    else
        m_error = record.error();
}

// The empty string after a failure only lets the caller carry on; finish then answers the error in
// place of the record. `boolean` does the same with false.
std::string RecordReader::string(std::string_view name)
{
    auto const* found = member(name, json::value_t::string, "a string");
    return found ? found->get<std::string>() : std::string();
}

bool RecordReader::boolean(std::string_view name)
{
    auto const* found = member(name, json::value_t::boolean, "a boolean");
    return found ? found->get<bool>() : false;
}

json const* RecordReader::member(std::string_view name, json::value_t type, char const* type_text)
{
    // Keeps the first error from being overwritten, and keeps a null `m_record` from being used
    // when the record itself was rejected.
    if (m_error)
        return nullptr;
    auto const found = m_record->find(name);
    if (found == m_record->end()) {
        // The error names the record as the argument and the member in the reason, as in: Invalid
        // argument "params" of command "x": missing member "y".
        m_error = invalid_argument(m_call, m_record_name, "missing member " + quoted(name));
        return nullptr;
    }
    if (found->type() != type) {
        m_error = invalid_argument(
            m_call, m_record_name, "member " + quoted(name) + " must be " + type_text + ", got " + a_type_name(*found));
        return nullptr;
    }
    return &*found;
}

}
