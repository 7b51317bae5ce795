/*
 * Tests whether a folder plausibly holds an installed product by looking for a small sample of its
 * listed entries. The sample is taken in list order, files if the list has any and folders
 * otherwise, and each entry is looked up through handles without following links. The first one
 * missing or of the wrong kind refuses the folder by name.
 */
#include "lib/installation/reconnect_check.hpp"

#include "lib/installation/folder_handles.hpp"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace orvane {

namespace {

    // Enough to tell the product's folder from a folder above or beside it,
    // few enough that a folder of thousands is checked at once.
    constexpr std::size_t entries_checked = 3;

    bool is_there(int root, ListedEntry const& entry)
    {
        std::size_t const slash = entry.path.rfind('/');
        auto parent = open_folder_below(root, slash == std::string::npos ? "" : entry.path.substr(0, slash));
        if (!parent)
            return false;
        std::string const name = slash == std::string::npos ? entry.path : entry.path.substr(slash + 1);
        struct stat status { };
        if (::fstatat(parent->get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        // A file must match the listed size as well; its content is not read, so the CRC-32 plays
        // no part.
        if (entry.folder)
            return S_ISDIR(status.st_mode);
        return S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) == entry.size;
    }

}

Result<void> check_folder_holds_product(
    std::string const& folder, std::string const& product_name, InstallationList const& list)
{
    bool const has_files
        = std::any_of(list.entries.begin(), list.entries.end(), [](ListedEntry const& entry) { return !entry.folder; });
    std::vector<ListedEntry const*> expected;
    for (auto const& entry : list.entries) {
        // With files in the list, `!has_files` is false and folder entries are skipped; without
        // files it is true and folders are taken.
        if (entry.folder != !has_files)
            continue;
        expected.push_back(&entry);
        if (expected.size() == entries_checked)
            break;
    }
    // An empty list gives nothing to compare, so the folder is accepted without being opened.
    if (expected.empty())
        return {};
    auto const refused = [&](ListedEntry const& entry) {
        return Error { "This folder does not hold " + product_name + ": expected " + entry.path + " in " + folder };
    };
    auto root = open_folder_no_follow(folder);
    if (!root)
        return refused(*expected.front());
    for (auto const* entry : expected) {
        if (!is_there(root->get(), *entry))
            return refused(*entry);
    }
    return {};
}

}
