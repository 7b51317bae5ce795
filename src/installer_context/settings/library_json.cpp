/*
 * Turns the library file's text into records and back without losing what the records do not
 * model. Reading checks the encoding and syntax of the whole text first, then slices that same
 * text with the json_members functions, so unknown members are kept in their original spelling.
 * Writing appends straight to one string and puts those members back around or after the known
 * ones. Text that is not JSON is an error, while JSON that could not be written back in full still
 * gives a result, marked by a non-empty unreadable_reason that callers must check before writing.
 */
#include "installer_context/settings/library_json.hpp"

#include "installer_context/settings/json_members.hpp"
#include "installer_context/settings/utf8_text.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <unordered_set>

namespace orvane {

namespace {

    using nlohmann::json;

    // Ties a field's name in the file to its place in InstalledProduct. Reader and writer both go
    // through this table, so a field added here is read, required and written alike.
    struct Field {
        char const* name;
        std::string InstalledProduct::*member;
    };

    // File order of a record's fields.
    constexpr std::array<Field, 9> record_fields { {
        { "install_path", &InstalledProduct::install_path },
        { "product_name", &InstalledProduct::product_name },
        { "product_key", &InstalledProduct::product_key },
        { "image_path", &InstalledProduct::image_path },
        { "tag", &InstalledProduct::tag },
        { "size", &InstalledProduct::size },
        { "specs", &InstalledProduct::specs },
        { "description", &InstalledProduct::description },
        { "release_date", &InstalledProduct::release_date },
    } };

    // An empty library with a reason: nothing read so far is handed on, and the reason bars a
    // write that would replace the real content.
    LibraryContent unreadable(std::string reason) { return { {}, std::move(reason), {}, 0 }; }

    // Accepts exactly one JSON value and keeps nothing of it but the reader's
    // description of the first fault.
    struct SyntaxCheck {
        // Empty until parse_error runs.
        std::optional<std::string> fault;

        // Returning true tells the reader to go on, so the callbacks accept any value of any type;
        // the shape of the library is judged later, on the text itself.
        bool null() { return true; }
        bool boolean(bool) { return true; }
        bool number_integer(json::number_integer_t) { return true; }
        bool number_unsigned(json::number_unsigned_t) { return true; }
        bool number_float(json::number_float_t, json::string_t const&) { return true; }
        bool string(json::string_t&) { return true; }
        bool binary(json::binary_t&) { return true; }
        bool start_object(std::size_t) { return true; }
        bool key(json::string_t&) { return true; }
        bool end_object() { return true; }
        bool start_array(std::size_t) { return true; }
        bool end_array() { return true; }
        // The parameter is the library's exception base class because a number too large for a
        // double is reported here as well, as an out-of-range error rather than a parse error.
        bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const& error)
        {
            // "[json.exception.parse_error.101] parse error at line 1, ..."
            std::string_view what = error.what();
            if (auto const bracket = what.find("] "); what.starts_with('[') && bracket != std::string_view::npos)
                what.remove_prefix(bracket + 2);
            fault = std::string(what);
            return false;
        }
    };

    // JSON string escaping as the file has always been written: quote,
    // backslash and control characters escaped, everything else (non-ASCII
    // included) as is. Text that is not UTF-8 is repaired first so that the
    // file stays readable JSON.
    void append_quoted(std::string& out, std::string_view text)
    {
        // Declared outside the if because `text` becomes a view into it and is read until the end
        // of the function.
        std::string repaired;
        if (!is_valid_utf8(text)) {
            repaired = to_utf8_lossy(text);
            text = repaired;
        }
        static constexpr char hex[] = "0123456789abcdef";
        out += '"';
        for (char const c : text) {
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // The cast matters where char is signed: the bytes of a non-ASCII character would
                // be negative there, pass as below 0x20 and be escaped one by one.
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out += hex[static_cast<unsigned char>(c) >> 4];
                    out += hex[static_cast<unsigned char>(c) & 15];
                } else {
                    out += c;
                }
            }
        }
        out += '"';
    }

    enum class Layout { compact, indented };

    // The products object, written directly: building a JSON document first
    // would copy every text once more and dominate the time under the lock.
    // `indent` is the indentation of the object's own closing brace.
    void append_products(std::string& out, ProductLibrary const& products, Layout layout, std::string_view indent)
    {
        if (products.empty()) {
            out += "{}";
            return;
        }
        bool const indented = layout == Layout::indented;
        // Inside the whole file `indent` is two spaces, which puts product keys at four and fields
        // at six. Compact layout leaves all of these strings empty, so the same code writes both
        // forms.
        std::string const member_indent = indented ? std::string(indent) + "  " : std::string();
        std::string const field_indent = indented ? member_indent + "  " : std::string();
        std::string_view const newline = indented ? "\n" : "";
        std::string_view const colon = indented ? ": " : ":";

        out += '{';
        bool first_product = true;
        // Products come out in the map's iteration order, which may differ from the file that was
        // read.
        for (auto const& [key, product] : products) {
            if (!first_product)
                out += ',';
            first_product = false;
            out += newline;
            out += member_indent;
            append_quoted(out, key);
            out += colon;
            out += '{';
            bool first_field = true;
            for (auto const& field : record_fields) {
                if (!first_field)
                    out += ',';
                first_field = false;
                out += newline;
                out += field_indent;
                out += '"';
                out += field.name;
                out += '"';
                out += colon;
                append_quoted(out, product.*field.member);
            }
            // Kept members go only into the file, not into the compact text sent to the page. Name
            // and value are already JSON text, so quoting them again would change them. The nine
            // fields come before them, so the leading comma is always right.
            if (indented) {
                for (auto const& kept : product.other_fields) {
                    out += ",\n";
                    out += field_indent;
                    out += kept.name;
                    out += ": ";
                    out += kept.value;
                }
            }
            out += newline;
            out += member_indent;
            out += '}';
        }
        out += newline;
        out += indent;
        out += '}';
    }

    // For messages: a key holding quotes or line breaks stays readable and on one line.
    std::string quoted_text(std::string const& text)
    {
        std::string out;
        append_quoted(out, text);
        return out;
    }

    // Enough for the usual record, so the text grows without copying.
    std::size_t estimated_size(ProductLibrary const& products) { return 64 + products.size() * 640; }

    // `before` of the other members come before `product_library`.
    std::string file_text(ProductLibrary const& products, std::span<KeptMember const> others, std::size_t before)
    {
        // With others a, b, c and `before` 1 the order is a, product_library, b, c.
        std::string text;
        text.reserve(estimated_size(products));
        text += '{';
        bool first = true;
        // The separator is written ahead of a member, so the last one is not followed by a comma.
        auto begin_member = [&] {
            text += first ? "\n  " : ",\n  ";
            first = false;
        };
        auto append_kept = [&](KeptMember const& member) {
            begin_member();
            text += member.name;
            text += ": ";
            text += member.value;
        };
        // A count beyond the list would break the precondition of first() and subspan().
        before = std::min(before, others.size());
        for (auto const& member : others.first(before))
            append_kept(member);
        begin_member();
        text += "\"product_library\": ";
        append_products(text, products, Layout::indented, "  ");
        for (auto const& member : others.subspan(before))
            append_kept(member);
        text += "\n}";
        return text;
    }

}

Result<LibraryContent> library_from_text(std::string_view text)
{
    constexpr std::string_view parse_failure = "Failed to parse JSON from file";
    // Kept members are later written back without repair, so bytes that are not UTF-8 have to be
    // refused here.
    if (!is_valid_utf8(text))
        return Error { std::string(parse_failure) + ": the file is not UTF-8 text" };
    // The JSON reader takes a NUL for the end of its input and would accept
    // whatever follows one; JSON text never holds one.
    if (auto const nul = text.find('\0'); nul != std::string_view::npos)
        return Error { std::string(parse_failure) + ": the file holds a NUL byte (at byte " + std::to_string(nul + 1)
            + ")" };
    SyntaxCheck check;
    if (!json::sax_parse(text, &check) || check.fault)
        return Error { std::string(parse_failure) + (check.fault ? ": " + *check.fault : std::string()) };

    auto const document = json_document_value(text);
    if (!is_json_object(document))
        return unreadable("the file's value is not a JSON object");

    // From here on a repeated name does not stop the reading. The first repeat found becomes the
    // reason, and a later structural fault replaces it by returning its own.
    LibraryContent content;
    std::string repeated;
    auto note_repeat = [&](std::string reason) {
        if (repeated.empty())
            repeated = std::move(reason);
    };

    std::optional<std::string_view> library;
    std::unordered_set<std::string> top_names;
    for (auto const& member : json_object_members(document)) {
        auto name = json_string_text(member.name);
        if (name == "product_library") {
            library = member.value;
            // For the members a, product_library, b this is 1. If product_library is repeated,
            // both the value and the position of the last one count.
            content.members_before_library = content.other_members.size();
        } else {
            content.other_members.push_back({ std::string(member.name), std::string(member.value) });
        }
        // Comes after the comparisons because `name` is moved from; the message therefore uses the
        // file's own spelling.
        if (!top_names.insert(std::move(name)).second)
            note_repeat("the member " + std::string(member.name) + " appears more than once");
    }
    // A document without the member is a valid empty library. The count stays 0, so the next write
    // puts product_library ahead of the other members.
    if (!library) {
        content.unreadable_reason = std::move(repeated);
        return content;
    }
    if (!is_json_object(*library))
        return unreadable("\"product_library\" is not an object");

    auto const records = json_object_members(*library);
    content.products.reserve(records.size());
    for (auto const& record : records) {
        auto key = json_string_text(record.name);
        if (!is_json_object(record.value))
            return unreadable("record " + quoted_text(key) + " is not an object");
        InstalledProduct product;
        // Tracked apart from the values, since an empty string is a valid field value and must not
        // look like a missing one.
        std::array<bool, record_fields.size()> present {};
        std::unordered_set<std::string> field_names;
        for (auto const& member : json_object_members(record.value)) {
            auto name = json_string_text(member.name);
            auto const field = std::find_if(
                record_fields.begin(), record_fields.end(), [&](Field const& f) { return name == f.name; });
            if (field == record_fields.end()) {
                product.other_fields.push_back({ std::string(member.name), std::string(member.value) });
            } else {
                if (!is_json_string(member.value))
                    return unreadable("field \"" + std::string(field->name) + "\" of record " + quoted_text(key)
                        + " is not a string");
                product.*field->member = json_string_text(member.value);
                present[static_cast<std::size_t>(field - record_fields.begin())] = true;
            }
            if (!field_names.insert(std::move(name)).second)
                note_repeat(
                    "the field " + std::string(member.name) + " appears more than once in record " + quoted_text(key));
        }
        // The writer puts out all nine fields, so accepting a record without one would add an
        // empty field to the file on the next change.
        for (std::size_t index = 0; index < record_fields.size(); ++index) {
            if (!present[index])
                return unreadable("record " + quoted_text(key) + " has no \"" + record_fields[index].name + "\" field");
        }
        // Asked before the key is moved into the map. The later record replaces the earlier one
        // whole, kept members included. The map key is the record's name in the file; its
        // product_key field is not compared with it.
        if (content.products.contains(key))
            note_repeat("the record " + quoted_text(key) + " appears more than once");
        content.products.insert_or_assign(std::move(key), std::move(product));
    }
    content.unreadable_reason = std::move(repeated);
    return content;
}

std::string library_file_text(LibraryContent const& content)
{
    return file_text(content.products, content.other_members, content.members_before_library);
}

// Writes products alone: an empty library gives an object whose one member is "product_library":
// {}.
std::string library_file_text(ProductLibrary const& products) { return file_text(products, {}, 0); }

// Starts at the products object itself, without the surrounding product_library member; an empty
// library gives {}.
std::string library_compact_text(ProductLibrary const& products)
{
    std::string text;
    text.reserve(estimated_size(products));
    append_products(text, products, Layout::compact, "");
    return text;
}

}
