#include "lib/delete_installation.hpp"

#include "installer_context/installer_context.hpp"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane {

namespace {

    bool same_folder(struct stat const& folder, char const* other_path)
    {
        struct stat other { };
        return other_path && *other_path && ::stat(other_path, &other) == 0 && other.st_dev == folder.st_dev
            && other.st_ino == folder.st_ino;
    }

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

}

bool is_protected_folder(std::string const& path)
{
    struct stat folder { };
    // lstat: a link is removed as a link, so only a real folder can be one of them.
    if (::lstat(path.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        return false;
    return same_folder(folder, "/") || same_folder(folder, account_home().c_str())
        || same_folder(folder, std::getenv("HOME"));
}

Result<void> delete_installation(InstallerContext& context, DeleteParams const& params)
{
    if (params.delete_files && !is_protected_folder(params.installPath)) {
        std::error_code ignored;
        std::filesystem::remove_all(params.installPath, ignored);
    }
    return context.with_library([&](RuntimeSetting& setting) { return setting.delete_product(params.product_key); });
}

}
