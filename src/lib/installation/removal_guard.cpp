/*
 * Decides whether a folder may be deleted whole by comparing its device and inode with those of
 * folders that must stay. check_removal_allowed first looks at the target itself (its type, its
 * depth, whether it is a mount point), then fills lists of protected identities through
 * add_with_ancestors and looks the target up in them. The lists hold the ancestors too, so one
 * lookup answers both "is it" and "does it hold" a protected folder. The first match refuses;
 * reaching the end allows the removal.
 */
#include "lib/installation/removal_guard.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

    namespace fs = std::filesystem;

    // Inode numbers repeat from one file system to the next, so a folder is identified only by
    // both values together.
    struct Identity {
        dev_t device;
        ino_t inode;
        bool operator==(Identity const&) const = default;
    };

    // The account's home folder from the user database; HOME is checked as well
    // because it is where the user's desktop thinks home is.
    std::string account_home()
    {
        std::vector<char> buffer(16384);
        passwd entry {};
        passwd* found = nullptr;
        // getpwuid_r answers 0 with a null `found` when the account has no entry, so both are
        // tested. The entry's texts lie in `buffer`; the returned string is a copy that outlives
        // it.
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
            return {};
        return found->pw_dir;
    }

    // The absolute path without links, "." or "..". realpath needs the whole path to exist, so a
    // missing folder gives nullopt.
    std::optional<fs::path> resolved(fs::path const& path)
    {
        char buffer[PATH_MAX];
        if (!::realpath(path.c_str(), buffer))
            return std::nullopt;
        return fs::path(buffer);
    }

    // `folder` and every folder above it. The walk goes up the resolved path,
    // where each parent is the real one; a folder that does not exist (yet)
    // still protects the nearest existing folder above it.
    void add_with_ancestors(fs::path folder, std::vector<Identity>& identities)
    {
        if (folder.empty() || folder.is_relative())
            return;
        std::optional<fs::path> real;
        // Climbs until a folder exists: if /home/u/Music is missing, /home/u is tried next. The
        // root is its own parent, which ends the climb.
        while (!(real = resolved(folder))) {
            if (folder == folder.parent_path())
                return;
            folder = folder.parent_path();
        }
        // For /home/u/Music this adds Music, /home/u, /home and /. The test for the root comes
        // after the push, so the root is listed as well.
        for (fs::path path = *real;; path = path.parent_path()) {
            struct stat status { };
            if (::stat(path.c_str(), &status) == 0)
                identities.push_back({ status.st_dev, status.st_ino });
            if (path == path.parent_path())
                break;
        }
    }

    // The standard folders by their default names, and wherever the user's
    // folder settings (user-dirs.dirs) put them.
    std::vector<fs::path> standard_folders(fs::path const& home)
    {
        static constexpr std::array default_names { "Desktop", "Documents", "Downloads", "Music", "Pictures", "Videos",
            "Templates", "Public" };
        std::vector<fs::path> folders;
        for (char const* name : default_names)
            folders.push_back(home / name);

        // A relative XDG_CONFIG_HOME is ignored, as is an empty one; ~/.config is used then.
        char const* config_home = std::getenv("XDG_CONFIG_HOME");
        fs::path const settings
            = (config_home && *config_home == '/' ? fs::path(config_home) : home / ".config") / "user-dirs.dirs";
        // When the file cannot be opened the loop runs zero times and the default names alone
        // remain. Settings add to the defaults and do not replace them.
        std::ifstream file(settings);
        for (std::string line; std::getline(file, line);) {
            // XDG_MUSIC_DIR="$HOME/Music" or an absolute path, one a line.
            if (!line.starts_with("XDG_") || line.find("_DIR=\"") == std::string::npos || !line.ends_with('"'))
                continue;
            // From XDG_MUSIC_DIR="$HOME/Music" this keeps what follows the first quote, and the
            // next line drops the closing one.
            std::string value = line.substr(line.find('"') + 1);
            value.pop_back();
            // Cutting the five characters of $HOME leaves "/Music". relative_path takes off its
            // leading slash, because appending an absolute path with `/` would replace `home`
            // altogether.
            if (value.starts_with("$HOME"))
                folders.push_back(home / fs::path(value.substr(5)).relative_path());
            else if (value.starts_with('/'))
                folders.push_back(value);
        }
        return folders;
    }

    // A folder on another device than its parent is where a file system is mounted. The same inode
    // on the same device means the folder is its own parent, which is the root.
    bool is_mount_point(fs::path const& real, struct stat const& status)
    {
        struct stat above { };
        if (::stat(real.parent_path().c_str(), &above) != 0)
            return false;
        return above.st_dev != status.st_dev || above.st_ino == status.st_ino;
    }

    bool contains(std::vector<Identity> const& identities, Identity identity)
    {
        return std::find(identities.begin(), identities.end(), identity) != identities.end();
    }

}

Result<void> check_removal_allowed(
    std::string const& path, AppFolder const& app_folder, std::vector<std::string> const& other_product_folders)
{
    auto const refused = [&](std::string const& why) { return Error { "Refused to delete " + path + ": " + why }; };
    struct stat target { };
    if (::lstat(path.c_str(), &target) != 0)
        return {};
    if (!S_ISDIR(target.st_mode))
        return refused("it is not a folder");
    Identity const identity { target.st_dev, target.st_ino };
    std::optional<fs::path> const real = resolved(path);
    if (!real)
        return refused("it cannot be found");

    // The leading "/" counts as one element: /usr has two and is refused, /usr/local has three and
    // goes on to the next checks.
    if (std::distance(real->begin(), real->end()) <= 2)
        return refused("it is a system folder");
    if (is_mount_point(*real, target))
        return refused("it is a mount point");

    std::vector<Identity> kept;
    std::string const home = account_home();
    add_with_ancestors(home, kept);
    if (char const* home_variable = std::getenv("HOME"))
        add_with_ancestors(home_variable, kept);
    add_with_ancestors(app_folder.path(), kept);
    // The library file may be a link to a folder of its own.
    add_with_ancestors(app_folder / "config.json", kept);
    if (contains(kept, identity))
        return refused("it is or holds the home folder or the app's own folder");

    // The identity list covers the app's folder and what is above it; this test covers what is
    // below. The added "/" keeps /opt/app2 from counting as inside /opt/app.
    if (auto app = resolved(app_folder.path()); app && real->string().starts_with(app->string() + "/"))
        return refused("it is inside the app's own folder");

    // Kept apart from the first list so that the refusal can name its own reason. When HOME equals
    // the account's home the folders are added twice, which does not change the lookup.
    std::vector<Identity> standard;
    for (auto const& home_folder : { fs::path(home), fs::path(std::getenv("HOME") ? std::getenv("HOME") : "") }) {
        // Without a home folder the default names would become relative paths, which protect
        // nothing.
        if (home_folder.empty())
            continue;
        for (auto const& folder : standard_folders(home_folder))
            add_with_ancestors(folder, standard);
    }
    if (contains(standard, identity))
        return refused("it is or holds one of your standard folders");

    // The folders above each product are listed too, so a folder that holds another product is
    // refused even if it is no product folder itself.
    std::vector<Identity> products;
    for (auto const& folder : other_product_folders) {
        // Only folders that are there: a missing one protects nothing above it.
        if (struct stat status {}; ::stat(folder.c_str(), &status) == 0)
            add_with_ancestors(folder, products);
    }
    if (contains(products, identity))
        return refused("it is or holds the folder of another product");
    return {};
}

}
