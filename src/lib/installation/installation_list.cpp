/*
 * Turns an installation list into JSON text and back, and holds the path rules that go with it.
 * Reading is strict: members are fetched with their exact type and range, each entry's path must
 * pass the containment check, and the first mismatch refuses the whole list, so a caller gets a
 * complete list or an error. The writer and the reader must agree on member names and on which
 * members are optional.
 */
#include "lib/installation/installation_list.hpp"

#include <limits>
#include <nlohmann/json.hpp>
#include <type_traits>

namespace orvane {

namespace {

    using nlohmann::json;

    constexpr char const* unreadable_list = "The installation list is unreadable";

    // The member as the exact type, or nothing: a list with a string where a
    // number belongs was not written by this program.
    template <typename T> bool read_member(json const& object, char const* name, T& value)
    {
        auto const found = object.find(name);
        if (found == object.end())
            return false;
        if constexpr (std::is_same_v<T, bool>) {
            if (!found->is_boolean())
                return false;
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (!found->is_string())
                return false;
        } else {
            // Negative and fractional numbers are not unsigned and fail here. The range test comes
            // before the narrowing: a crc32 of 4294967296 is refused, where a plain conversion
            // would make it 0.
            if (!found->is_number_unsigned() || found->get<std::uint64_t>() > std::numeric_limits<T>::max())
                return false;
        }
        value = found->get<T>();
        return true;
    }

}

std::string normal_path(std::filesystem::path const& path)
{
    std::string text = path.lexically_normal().generic_string();
    // "/opt/app/" becomes "/opt/app", while "/" keeps its only character.
    while (text.size() > 1 && text.ends_with('/'))
        text.pop_back();
    return text;
}

bool is_contained_relative_path(std::string_view path)
{
    if (path.empty() || path.starts_with('/') || path.find('\0') != std::string_view::npos)
        return false;
    // The `<=` lets the loop see an empty last component. For "a/b/" (size 4) `start` reaches 4,
    // the component is empty and the path is refused; for "a/b" (size 3) it jumps to 4 and the
    // loop ends.
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view const component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::string installation_list_text(InstallationList const& list)
{
    json entries = json::array();
    for (auto const& entry : list.entries) {
        json item = { { "path", entry.path }, { "existed_before", entry.existed_before } };
        // A folder carries "folder": true in place of size and crc32, and the reader picks the
        // members it requires by the presence of "folder".
        if (entry.folder) {
            item["folder"] = true;
        } else {
            item["size"] = entry.size;
            item["crc32"] = entry.crc32;
        }
        entries.push_back(std::move(item));
    }
    json document
        = { { "product_key", list.product_key }, { "device", list.folder.device }, { "inode", list.folder.inode },
              { "folder_existed_before", list.folder_existed_before }, { "entries", std::move(entries) } };
    if (!list.product_code.empty())
        document["product_code"] = list.product_code;
    // With the replace handler, bytes that are not valid UTF-8 become replacement characters; the
    // default handler would throw.
    return document.dump(1, '\t', false, json::error_handler_t::replace);
}

Result<InstallationList> parse_installation_list(std::string_view text)
{
    // With exceptions off, broken text gives a discarded value. That is not an object either, so
    // it ends in the same error as a wrong top-level type.
    json const document = json::parse(text, nullptr, false);
    if (!document.is_object())
        return Error { unreadable_list };
    InstallationList list;
    auto const entries = document.find("entries");
    if (!read_member(document, "product_key", list.product_key) || !read_member(document, "device", list.folder.device)
        || !read_member(document, "inode", list.folder.inode)
        || !read_member(document, "folder_existed_before", list.folder_existed_before) || entries == document.end()
        || !entries->is_array())
        return Error { unreadable_list };
    // May be absent, which leaves the field empty, but a value of the wrong type still refuses the
    // list.
    if (document.contains("product_code") && !read_member(document, "product_code", list.product_code))
        return Error { unreadable_list };
    list.entries.reserve(entries->size());
    for (auto const& item : *entries) {
        if (!item.is_object())
            return Error { unreadable_list };
        ListedEntry entry;
        if (!read_member(item, "path", entry.path) || !is_contained_relative_path(entry.path)
            || !read_member(item, "existed_before", entry.existed_before))
            return Error { unreadable_list };
        // Only true is accepted, as the writer leaves the member out for files. A folder's size
        // and crc32 keep their default of 0.
        if (item.contains("folder")) {
            if (!read_member(item, "folder", entry.folder) || !entry.folder)
                return Error { unreadable_list };
        } else if (!read_member(item, "size", entry.size) || !read_member(item, "crc32", entry.crc32)) {
            return Error { unreadable_list };
        }
        list.entries.push_back(std::move(entry));
    }
    return list;
}

}
