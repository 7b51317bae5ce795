/*
 * Checks how a folder path becomes a file URI and how an external opener program is started with
 * it. The launch test runs a real shell script as the opener and talks to it through files: the
 * script reports its arguments in one and keeps running until another appears. Leftover children
 * are counted from /proc, so the tests need Linux and a process with no other ended children
 * waiting to be reaped.
 */
#include "lib/xdg_open_desktop.hpp"
#include "store/store_test_support.hpp"

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace orvane {
namespace {

    using namespace std::chrono_literals;
    using testing::read_file;
    using testing::TempFolder;
    using testing::write_file;

    // Children of this process that have ended but were never reaped.
    int zombie_children()
    {
        int zombies = 0;
        auto const self = std::to_string(::getpid());
        for (auto const& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            // A process may end between the listing and this read, and entries that are not
            // processes have no such line, so a failed read is skipped.
            if (!std::getline(stat, line))
                continue;
            // pid (comm) state ppid ...; comm may hold spaces, so parse after ')'.
            auto const close = line.rfind(')');
            if (close == std::string::npos)
                continue;
            // For "42 (my opener) Z 17 ..." the rest is " Z 17 ...", which gives state Z and
            // parent 17.
            std::istringstream rest(line.substr(close + 1));
            std::string state, parent;
            rest >> state >> parent;
            if (state == "Z" && parent == self)
                ++zombies;
        }
        return zombies;
    }

    // Asks again every 5 ms and gives up after 20 s. A condition that already holds returns at
    // once, without a sleep.
    template <typename Condition> bool eventually(Condition condition)
    {
        auto const deadline = std::chrono::steady_clock::now() + 20s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    TEST(FileUriTest, every_byte_outside_the_unreserved_set_is_percent_encoded)
    {
        struct Case {
            std::string path;
            std::string uri;
        };
        // Encoding works on bytes, not characters: é is two bytes in UTF-8 and becomes %C3%A9,
        // while the lone byte FF, which is not valid UTF-8, still becomes %FF. Slashes stay as
        // they are.
        Case const cases[] = {
            { "/home/u/Kits", "file:///home/u/Kits" },
            { "/home/u/My Kits/", "file:///home/u/My%20Kits/" },
            { "/a/-rf/#1?x=%", "file:///a/-rf/%231%3Fx%3D%25" },
            { "/Café/ü", "file:///Caf%C3%A9/%C3%BC" },
            { "/x\xff\n", "file:///x%FF%0A" },
            { "/https:/evil.example", "file:///https%3A/evil.example" },
        };
        for (auto const& c : cases)
            EXPECT_EQ(file_uri(c.path), c.uri);
        EXPECT_EQ(file_uri("relative dir"), file_uri((std::filesystem::current_path() / "relative dir").string()));
    }

    TEST(XdgOpenDesktopTest, the_opener_gets_one_uri_argument_is_not_waited_for_and_is_reaped)
    {
        TempFolder folder;
        auto const opener = folder / "opener";
        auto const record = folder / "arguments";
        auto const release = folder / "release";
        // Records its arguments, then stays running until released.
        write_file(opener,
            "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record.string() + ".part'\nmv '" + record.string()
                + ".part' '" + record.string() + "'\nwhile [ ! -e '" + release.string() + "' ]; do sleep 0.02; done\n");
        std::filesystem::permissions(opener, std::filesystem::perms(0755));

        // The check at the end expects zero, so it only says something about this opener if the
        // count starts at zero.
        ASSERT_EQ(zombie_children(), 0);
        XdgOpenDesktop desktop(opener.string());
        desktop.open_folder("/tmp/-n $(touch x) 'q'");
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(record); }));
        // The first line is the argument count. The hyphen stays, while the spaces, dollar sign,
        // brackets and quotes arrive encoded, so no shell split or expanded the path.
        EXPECT_EQ(read_file(record), "1\nfile:///tmp/-n%20%24%28touch%20x%29%20%27q%27\n");
        // open_folder returned while the opener still runs.
        EXPECT_FALSE(std::filesystem::exists(release));

        write_file(release, "");
        // The opener ends and nothing of it stays behind as a zombie.
        std::this_thread::sleep_for(100ms);
        // A running opener is not a zombie, so without the pause before it this check could pass
        // before the script has even ended.
        EXPECT_TRUE(eventually([] { return zombie_children() == 0; }));
    }

    TEST(XdgOpenDesktopTest, a_missing_opener_is_ignored)
    {
        XdgOpenDesktop desktop("/nonexistent/opener");
        desktop.open_folder("/tmp");
        // A name without a slash covers the lookup on PATH, where the first case had a fixed path.
        XdgOpenDesktop on_path("orvane-no-such-opener");
        on_path.open_folder("/tmp");
        EXPECT_EQ(zombie_children(), 0);
    }

}
}
