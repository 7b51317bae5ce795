#include "installer_context/settings/library_json.hpp"

#include "installer_context/settings/utf8_text.hpp"

#include <array>
#include <nlohmann/json.hpp>

namespace orvane {

namespace {

    using nlohmann::json;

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

    LibraryContent unreadable(std::string reason) { return { {}, std::move(reason) }; }

    // JSON string escaping as the file has always been written: quote,
    // backslash and control characters escaped, everything else (non-ASCII
    // included) as is. Text that is not UTF-8 is repaired first so that the
    // file stays readable JSON.
    void append_quoted(std::string& out, std::string_view text)
    {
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
        std::string const member_indent = indented ? std::string(indent) + "  " : std::string();
        std::string const field_indent = indented ? member_indent + "  " : std::string();
        std::string_view const newline = indented ? "\n" : "";
        std::string_view const colon = indented ? ": " : ":";

        out += '{';
        bool first_product = true;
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
            out += newline;
            out += member_indent;
            out += '}';
        }
        out += newline;
        out += indent;
        out += '}';
    }

    std::string quoted(std::string const& text)
    {
        std::string out;
        append_quoted(out, text);
        return out;
    }

    // Enough for the usual record, so the text grows without copying.
    std::size_t estimated_size(ProductLibrary const& products) { return 64 + products.size() * 640; }

}

LibraryContent library_from_json(json const& document)
{
    if (!document.is_object())
        return {};
    auto const library = document.find("product_library");
    if (library == document.end())
        return {};
    if (!library->is_object())
        return unreadable("\"product_library\" is not an object");

    LibraryContent content;
    content.products.reserve(library->size());
    for (auto const& [key, value] : library->items()) {
        if (!value.is_object())
            return unreadable("record " + quoted(key) + " is not an object");
        InstalledProduct product;
        for (auto const& field : record_fields) {
            auto const member = value.find(field.name);
            if (member == value.end())
                return unreadable("record " + quoted(key) + " has no \"" + field.name + "\" field");
            if (!member->is_string())
                return unreadable(
                    "field \"" + std::string(field.name) + "\" of record " + quoted(key) + " is not a string");
            product.*field.member = member->get_ref<std::string const&>();
        }
        content.products.emplace(key, std::move(product));
    }
    return content;
}

std::string library_file_text(ProductLibrary const& products)
{
    std::string text;
    text.reserve(estimated_size(products));
    text += "{\n  \"product_library\": ";
    append_products(text, products, Layout::indented, "  ");
    text += "\n}";
    return text;
}

std::string library_compact_text(ProductLibrary const& products)
{
    std::string text;
    text.reserve(estimated_size(products));
    append_products(text, products, Layout::compact, "");
    return text;
}

}
