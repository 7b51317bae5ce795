/*
 * Screens a posted call in two independent steps: judge_page_call() looks only at the request's
 * headers and the document on show, and page_call_id() parses the body but checks nothing in it
 * beyond the id.
 */
#include "shell/bridge/page_call.hpp"

#include "shell/bridge/page_origin.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace orvane {

namespace {

    constexpr std::size_t longest_call_id = 128;

    constexpr char const* malformed_call_message
        = "malformed call: expected {\"id\": string, \"name\": string, \"args\": object}";

}

std::optional<CallRefusal> judge_page_call(CallRequest const& request)
{
    // Cuts off parameters: "application/json; charset=utf-8" becomes "application/json". Without a
    // ';' find() gives npos and substr() keeps the whole text.
    auto const media_type = request.content_type.substr(0, request.content_type.find(';'));
    if (request.method != "POST" || media_type != "application/json")
        return CallRefusal { 405, "a call is posted as JSON" };
    if (!is_page_address(request.referrer) || !is_page_address(request.document))
        return CallRefusal { 403, foreign_document_message };
    return std::nullopt;
}

Result<std::string> page_call_id(std::string_view body)
{
    auto const call = nlohmann::json::parse(body, nullptr, false);
    if (call.is_discarded() || !call.is_object())
        return Error { malformed_call_message };
    auto const id = call.find("id");
    if (id == call.end() || !id->is_string())
        return Error { malformed_call_message };
    auto const& text = id->get_ref<std::string const&>();
    // Admits '!' to '~'. Bytes of a multi-byte UTF-8 character fail whether char is signed
    // (negative) or unsigned (0x80 and up).
    bool const printable = std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7f; });
    if (text.empty() || text.size() > longest_call_id || !printable)
        return Error { malformed_call_message };
    return text;
}

}
