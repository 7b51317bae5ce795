/*
 * Walks JSON text by position instead of parsing it into values: the scanning helpers take a
 * position and return the one just past what they skipped. json_object_members chains them to cut
 * an object into name and value slices, and a nested object is opened by passing its slice back
 * in. The slices are views into the caller's text, which has to outlive them; json_string_text
 * builds new text where an escaped spelling must be compared or stored. Quotes and brackets are
 * not checked for pairing here, so a strict reader has to accept the text first.
 */
#include "installer_context/settings/json_members.hpp"

#include "common/utf8.hpp"

#include <cstdint>

namespace orvane {

namespace {

    // The four characters JSON counts as white space; std::isspace would also take vertical tab
    // and form feed.
    bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    std::size_t skip_space(std::string_view text, std::size_t at)
    {
        while (at < text.size() && is_space(text[at]))
            ++at;
        return at;
    }

    // The position right after the string whose opening quote is at `at`.
    std::size_t end_of_string(std::string_view text, std::size_t at)
    {
        for (++at; at < text.size(); ++at) {
            // The character after a backslash is stepped over, so an escaped quote does not end
            // the string and an escaped backslash does not hide the closing quote.
            if (text[at] == '\\')
                ++at;
            else if (text[at] == '"')
                return at + 1;
        }
        return text.size();
    }

    // The position right after the value that starts at `at`. Nesting is
    // counted, not recursed into, so no depth of nesting exhausts the stack.
    std::size_t end_of_value(std::string_view text, std::size_t at)
    {
        // Open brackets so far. For [1,{"a":2}] it goes 1, 2, 1, 0, and the position after the
        // last bracket is returned.
        std::size_t depth = 0;
        while (at < text.size()) {
            char const c = text[at];
            // Strings are passed whole, so a bracket or comma inside one is never counted.
            if (c == '"') {
                at = end_of_string(text, at);
            } else if (c == '{' || c == '[') {
                ++depth;
                ++at;
            } else if (c == '}' || c == ']') {
                --depth;
                ++at;
            } else if (depth > 0) {
                ++at;
            } else {
                // A number or a literal ends at the first character that is
                // not part of it.
                while (at < text.size() && !is_space(text[at]) && text[at] != ',' && text[at] != '}' && text[at] != ']')
                    ++at;
                return at;
            }
            if (depth == 0)
                return at;
        }
        return at;
    }

    unsigned hex_value(std::string_view digits)
    {
        unsigned value = 0;
        for (char const c : digits) {
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<unsigned>(c - 'A' + 10);
        }
        return value;
    }

}

std::string_view json_document_value(std::string_view document)
{
    if (document.starts_with("\xEF\xBB\xBF"))
        document.remove_prefix(3);
    std::size_t const begin = skip_space(document, 0);
    std::size_t end = document.size();
    while (end > begin && is_space(document[end - 1]))
        --end;
    return document.substr(begin, end - begin);
}

bool is_json_object(std::string_view value) { return value.starts_with('{'); }

bool is_json_string(std::string_view value) { return value.starts_with('"'); }

std::vector<JsonMember> json_object_members(std::string_view object)
{
    std::vector<JsonMember> members;
    // Starts after the opening brace. In {"a": [1,2], "b":3} the first name ends at 4, its value
    // spans 6 to 11, and the comma at 11 leads on to "b". The closing brace is not a quote, so it
    // ends the loop, at once for an empty object.
    std::size_t at = skip_space(object, 1);
    while (at < object.size() && object[at] == '"') {
        std::size_t const name_end = end_of_string(object, at);
        std::string_view const name = object.substr(at, name_end - at);
        // The + 1 passes the colon, which may have white space on both sides.
        std::size_t const value_begin = skip_space(object, skip_space(object, name_end) + 1);
        std::size_t const value_end = end_of_value(object, value_begin);
        members.push_back({ name, object.substr(value_begin, value_end - value_begin) });
        at = skip_space(object, value_end);
        if (at < object.size() && object[at] == ',')
            at = skip_space(object, at + 1);
    }
    return members;
}

std::string json_string_text(std::string_view string)
{
    std::string_view const inside = string.substr(1, string.size() >= 2 ? string.size() - 2 : 0);
    std::string text;
    text.reserve(inside.size());
    for (std::size_t at = 0; at < inside.size(); ++at) {
        char const c = inside[at];
        if (c != '\\' || at + 1 >= inside.size()) {
            text += c;
            continue;
        }
        char const escaped = inside[++at];
        switch (escaped) {
        case 'b':
            text += '\b';
            break;
        case 'f':
            text += '\f';
            break;
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        case 't':
            text += '\t';
            break;
        case 'u': {
            std::uint32_t code_point = hex_value(inside.substr(at + 1, 4));
            // Leaves the position on the last hex digit; the loop's own increment moves past it.
            at += 4;
            // The reader that accepted the text made sure a high surrogate is
            // followed by an escaped low one.
            if (code_point >= 0xD800 && code_point <= 0xDBFF && inside.substr(at + 1, 2) == "\\u") {
                std::uint32_t const low = hex_value(inside.substr(at + 3, 4));
                code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
                at += 6;
            }
            append_utf8(text, code_point);
            break;
        }
        default: // '"', '\\', '/'
            text += escaped;
        }
    }
    return text;
}

}
