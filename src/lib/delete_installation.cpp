#include "lib/delete_installation.hpp"

#include "installer_context/installer_context.hpp"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane {

namespace {

    struct FolderIdentity {
        dev_t device;
        ino_t inode;
        bool operator==(FolderIdentity const&) const = default;
    };

    // The account's home folder from the user database; HOME is checked as well
    // because it is where the user's desktop thinks home is.
    std::string account_home()
    {
        std::vector<char> buffer(16384);
        passwd entry {};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
            return {};
        return found->pw_dir;
    }

    // `folder` and every folder above it, by device and inode. The walk goes up
    // the resolved path, where each parent is the real one; a folder that does
    // not exist (yet) still protects the nearest existing folder above it.
    void add_with_ancestors(std::filesystem::path folder, std::vector<FolderIdentity>& identities)
    {
        if (folder.empty() || folder.is_relative())
            return;
        char resolved[PATH_MAX];
        while (!::realpath(folder.c_str(), resolved)) {
            if (folder == folder.parent_path())
                return;
            folder = folder.parent_path();
        }
        for (std::filesystem::path path = resolved;; path = path.parent_path()) {
            struct stat status { };
            if (::stat(path.c_str(), &status) == 0)
                identities.push_back({ status.st_dev, status.st_ino });
            if (path == path.parent_path())
                break;
        }
    }

}

Result<void> check_removal_allowed(std::string const& path, ExecutableLocator const& locator)
{
    // lstat: a link is removed as a link, so only a real folder can be one of
    // those that must stay.
    struct stat target { };
    if (::lstat(path.c_str(), &target) != 0 || !S_ISDIR(target.st_mode))
        return {};
    auto executable = locator();
    if (!executable || !executable->has_parent_path())
        return Error { "Refused to delete " + path + ": the app's own folder cannot be found" };
    std::vector<FolderIdentity> kept;
    add_with_ancestors("/", kept);
    add_with_ancestors(account_home(), kept);
    if (char const* home = std::getenv("HOME"))
        add_with_ancestors(home, kept);
    add_with_ancestors(executable->parent_path(), kept);
    // The library file may be a link to a folder of its own.
    add_with_ancestors(executable->parent_path() / "config.json", kept);

    FolderIdentity const identity { target.st_dev, target.st_ino };
    for (auto const& folder : kept) {
        if (folder == identity)
            return Error { "Refused to delete " + path + ": it is or holds the home folder or the app's own folder" };
    }
    return {};
}

Result<void> delete_installation(InstallerContext& context, DeleteParams const& params)
{
    // A refused removal ends like a failed one: the folder stays, the record
    // goes, and the reply is the store's.
    if (params.delete_files && check_removal_allowed(params.installPath, context.locator())) {
        std::error_code ignored;
        std::filesystem::remove_all(params.installPath, ignored);
    }
    return context.with_library([&](RuntimeSetting& setting) { return setting.delete_product(params.product_key); });
}

}
