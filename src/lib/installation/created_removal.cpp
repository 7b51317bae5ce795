#include "lib/installation/created_removal.hpp"

#include "lib/installation/folder_handles.hpp"
#include "lib/installation/installation_list.hpp"

#include <fcntl.h>
#include <unordered_set>

namespace orvane {

namespace fs = std::filesystem;

void remove_created_paths(fs::path const& install_dir, std::vector<fs::path> const& created,
    std::function<bool(fs::path const&)> const& claimed_elsewhere)
{
    std::unordered_set<std::string> created_paths;
    for (auto const& path : created)
        created_paths.insert(normal_path(path));
    // The base existed before the job: the way to it is the user's own, links
    // and all; from there on nothing is followed.
    fs::path base = normal_path(install_dir);
    while (created_paths.contains(base.string()) && base.has_parent_path() && base != base.parent_path())
        base = base.parent_path();
    FolderHandle root(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root)
        return;

    std::vector<RemovalItem> items;
    for (auto const& path : created) {
        if (claimed_elsewhere && claimed_elsewhere(path))
            continue;
        std::string relative = fs::path(normal_path(path)).lexically_relative(base).generic_string();
        items.push_back({ std::move(relative), RemovalKind::as_found });
    }
    // Items that are not contained below the base are skipped there.
    remove_below(root.get(), std::move(items));
}

}
