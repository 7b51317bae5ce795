/*
 * Sends commands about the library, folder paths, cover images and opening folders through a
 * RouterHarness and checks the replies: a JSON value on success, an error carrying a message on
 * failure. Each test builds its own harness and puts the files it probes in that harness's folder,
 * so the tests share no state. Where a command has many inputs, a local table of cases runs
 * through one loop, and SCOPED_TRACE names the case that failed. The file system is the real one,
 * so links, permissions, file sizes and a FIFO are set up before the call that meets them.
 */
#include "core/core_test_support.hpp"
#include "lib/base64.hpp"

#include "lib/cover_limit.hpp"
#include <fcntl.h>
#include <future>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

    using nlohmann::json;
    using testing::RouterHarness;
    using testing::UnprivilegedScope;
    using testing::write_file;

    TEST(GetLibraryTest, an_empty_library_is_the_json_string_of_an_empty_object)
    {
        RouterHarness harness;
        auto reply = harness.call("get_library");
        ASSERT_TRUE(reply);
        ASSERT_TRUE(reply->is_string());
        EXPECT_EQ(reply->get<std::string>(), "{}");
    }

    TEST(GetLibraryTest, the_library_is_compact_json_text_with_fields_in_record_order)
    {
        RouterHarness harness;
        harness.add_product("kit-ü", "/home/u/Kits/Ü");
        auto reply = harness.call("get_library");
        ASSERT_TRUE(reply);
        // Compared as raw text, not parsed, because parsing into nlohmann::json sorts the keys and
        // would hide a change in field order or spacing.
        EXPECT_EQ(reply->get<std::string>(),
            R"({"kit-ü":{"install_path":"/home/u/Kits/Ü","product_name":"Name of kit-ü","product_key":"kit-ü",)"
            R"("image_path":"/app/tmp/kit-ü.jpg","tag":"sdk","size":"3.00 MB","specs":"specs",)"
            R"("description":"description","release_date":"2024-02-02"}})");

        harness.add_product("b", "/b");
        // The reply is a JSON string that itself holds JSON, so its text has to be parsed before
        // the products can be counted or looked up.
        auto both = json::parse(harness.call("get_library")->get<std::string>());
        EXPECT_EQ(both.size(), 2u);
        EXPECT_EQ(both["b"]["install_path"], "/b");
    }

    TEST(GetLibraryTest, replies_from_memory_even_after_the_file_is_gone_or_edited)
    {
        RouterHarness harness;
        harness.add_product("a", "/a");
        std::filesystem::remove(harness.config());
        EXPECT_EQ(json::parse(harness.call("get_library")->get<std::string>()).size(), 1u);
        // Valid but empty JSON: a reply built by reading the file again would hold 0 products
        // instead of the 1 kept in memory.
        write_file(harness.config(), "{}");
        EXPECT_EQ(json::parse(harness.call("get_library")->get<std::string>()).size(), 1u);
    }

    TEST(ValidatePathTest, only_an_existing_folder_reached_through_links_is_valid)
    {
        RouterHarness harness;
        auto const& root = harness.folder;
        std::filesystem::create_directory(root / "folder");
        write_file(root / "file", "x");
        std::filesystem::create_directory_symlink(root / "folder", root / "link-to-folder");
        std::filesystem::create_symlink(root / "file", root / "link-to-file");
        // A symlink can be created without its target existing, which gives a link that resolves
        // to nothing.
        std::filesystem::create_symlink(root / "nowhere", root / "dangling");
        std::filesystem::create_directory(root / "locked");
        std::filesystem::create_directory(root / "locked" / "inner");

        struct Case {
            std::filesystem::path path;
            bool valid;
        };
        // Links are judged by what they lead to: link-to-folder passes, while link-to-file fails
        // although the link itself resolves. The empty path has to come back as a plain false, not
        // as an error.
        Case const cases[] = {
            { root / "folder", true },
            { root / "folder/", true },
            { root / "link-to-folder", true },
            { root / "file", false },
            { root / "link-to-file", false },
            { root / "dangling", false },
            { root / "missing", false },
            { "", false },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.path);
            auto reply = harness.call("validate_path", { { "path", c.path.string() } });
            ASSERT_TRUE(reply);
            EXPECT_EQ(*reply, c.valid);
        }

        // A folder the user may not look into is not valid either.
        std::filesystem::permissions(root.path(), std::filesystem::perms(0755));
        // The harness folder was opened to 0755 just before, so only locked stands in the way:
        // without search permission on it, inner exists but cannot be examined.
        std::filesystem::permissions(root / "locked", std::filesystem::perms::none);
        {
            // Root ignores permission bits, so the call has to run without privileges. The block
            // ends that scope before the permissions are put back.
            UnprivilegedScope unprivileged;
            EXPECT_EQ(*harness.call("validate_path", { { "path", (root / "locked" / "inner").string() } }), false);
        }
        std::filesystem::permissions(root / "locked", std::filesystem::perms::owner_all);
    }

    TEST(ReadImageFileTest, the_bytes_come_back_as_padded_base64)
    {
        RouterHarness harness;
        struct Case {
            std::string bytes;
            std::string text;
        };
        // Inputs of 0, 1, 2 and 3 bytes cover every padding length. The last case starts with a
        // zero byte, so its length 5 is given explicitly; otherwise the string would end there and
        // be empty. Its bytes 00 ff fe encode to AP/+, which covers both symbols of the alphabet,
        // and 3e 3f to Pj8=.
        Case const cases[] = {
            { "", "" },
            { "M", "TQ==" },
            { "Ma", "TWE=" },
            { "Man", "TWFu" },
            { "foobar", "Zm9vYmFy" },
            { std::string("\x00\xff\xfe\x3e\x3f", 5), "AP/+Pj8=" },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.text);
            write_file(harness.folder / "cover.jpg", c.bytes);
            auto reply = harness.call("read_image_file", { { "path", (harness.folder / "cover.jpg").string() } });
            ASSERT_TRUE(reply);
            EXPECT_EQ(*reply, c.text);
        }

        // Multiplying by the odd number 7 and keeping the low eight bits runs through all 256 byte
        // values in each stretch of 256 bytes.
        std::string large(200000, '\0');
        for (std::size_t i = 0; i < large.size(); ++i)
            large[i] = static_cast<char>(i * 7);
        auto encoded = base64_encode({ reinterpret_cast<std::uint8_t const*>(large.data()), large.size() });
        // Each started group of three bytes gives four characters: 200000 bytes make 66667 groups,
        // the last one holding two bytes, so 266668 characters.
        EXPECT_EQ(encoded.size(), (large.size() + 2) / 3 * 4);
        // Nothing outside the alphabet may appear, so long output must not be broken into lines
        // either.
        EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
    }

    TEST(ReadImageFileTest, a_cover_up_to_the_cap_is_read_and_a_larger_one_is_refused_unread)
    {
        RouterHarness harness;
        auto const cover = harness.folder / "cover.jpg";
        struct Case {
            std::uint64_t size;
            bool read;
        };
        // The two sizes sit on either side of the limit: exactly max_cover_size is still read, one
        // byte more is refused.
        for (auto const& c : { Case { max_cover_size, true }, Case { max_cover_size + 1, false } }) {
            SCOPED_TRACE(c.size);
            write_file(cover, "");
            // Growing the empty file fills it with zero bytes, so the test needs no buffer of that
            // size to write it.
            std::filesystem::resize_file(cover, c.size);
            auto reply = harness.call("read_image_file", { { "path", cover.string() } });
            if (c.read) {
                ASSERT_TRUE(reply) << reply.error().message;
                EXPECT_EQ(reply->get_ref<std::string const&>().size(), (c.size + 2) / 3 * 4);
            } else {
                ASSERT_FALSE(reply);
                EXPECT_EQ(reply.error().message, "File too large (os error 27)");
            }
        }
    }

    TEST(ReadImageFileTest, an_unreadable_file_fails_with_the_system_text_and_number)
    {
        RouterHarness harness;
        std::filesystem::create_directory(harness.folder / "folder");
        struct Case {
            std::filesystem::path path;
            std::string message;
        };
        // The numbers are Linux errno values: ENOENT is 2 and EISDIR is 21. An empty path reports
        // the same error as a missing file.
        Case const cases[] = {
            { harness.folder / "missing.jpg", "No such file or directory (os error 2)" },
            { harness.folder / "folder", "Is a directory (os error 21)" },
            { "", "No such file or directory (os error 2)" },
        };
        // Kept to show that a failed read leaves the library file byte for byte as it was.
        auto const library_before = testing::read_file(harness.config());
        for (auto const& c : cases) {
            SCOPED_TRACE(c.path);
            auto reply = harness.call("read_image_file", { { "path", c.path.string() } });
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error().message, c.message);
        }
        EXPECT_EQ(testing::read_file(harness.config()), library_before);
    }

    TEST(ReadImageFileTest, only_regular_files_are_read_so_a_fifo_or_device_never_blocks_the_window)
    {
        RouterHarness harness;
        auto const fifo = harness.folder / "cover.jpg";
        // Opening a FIFO for reading normally blocks until some process opens it for writing, and
        // nothing here does so at first.
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        struct Case {
            std::filesystem::path path;
            std::string message;
        };
        // /dev/null would not block but reads as empty, so without the check it would pass for an
        // empty cover; hence the exact message is compared.
        Case const cases[] = {
            { fifo, "Not a regular file" },
            { "/dev/null", "Not a regular file" },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.path);
            // The call runs on another thread so that this one can time the wait.
            auto reply = std::async(std::launch::async, [&] {
                return harness.call("read_image_file", { { "path", c.path.string() } });
            });
            // A reader stuck on the FIFO is released by a writer that comes and
            // goes, so a regression fails here instead of hanging the suite.
            if (reply.wait_for(std::chrono::seconds(20)) != std::future_status::ready && c.path == fifo) {
                // This records the failure and carries on. A fatal assertion would return here,
                // and the destructor of a future from std::async waits for its call, which would
                // still be stuck.
                ADD_FAILURE() << "read_image_file blocked on a FIFO";
                ::close(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
            }
            auto const result = reply.get();
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message, c.message);
        }
    }

    TEST(OpenFolderTest, the_path_goes_to_the_desktop_as_is_and_the_reply_is_null)
    {
        RouterHarness harness;
        // A path that does not exist and an empty one are passed on like any other: the command
        // reports success and leaves judging them to the desktop.
        for (std::string path : { harness.folder.path().string(), std::string("/does/not exist"), std::string("") }) {
            auto reply = harness.call("open_folder", { { "path", path } });
            ASSERT_TRUE(reply);
            EXPECT_EQ(*reply, nullptr);
        }
        // The recorded list must match in order and number too, so each call reaches the desktop
        // exactly once.
        EXPECT_EQ(harness.desktop.opened(),
            (std::vector<std::string> { harness.folder.path().string(), "/does/not exist", "" }));
    }

    TEST(OpenFolderTest, a_desktop_that_cannot_open_folders_fails_the_command_with_its_own_text)
    {
        RouterHarness harness;
        harness.desktop.refuse_with("No application is registered as handling this file");
        auto reply = harness.call("open_folder", { { "path", harness.folder.path().string() } });
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().message, "No application is registered as handling this file");
    }

}
}
