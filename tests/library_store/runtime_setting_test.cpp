/*
 * Runs the config.json store against real files, checking the bytes on disk and the library in
 * memory. Starting reads the file and leaves it as it is, or writes a compact empty library if
 * there is none. A change begins from the file's current content, writes the indented layout and
 * brings memory in line with it, so the file wins over stale memory. The tests also cover texts on
 * which start-up stops, members the store does not know, links and permission bits, and the
 * clearing of abandoned temporary files.
 */
#include "installer_context/settings/runtime_setting.hpp"
#include "library_store/library_store_test_support.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/file.h>
#include <unistd.h>

namespace orvane {
namespace {

    using testing::read_file;
    using testing::TempFolder;
    using testing::write_file;

    // The value of member "a" as it stands in a file, without its key. product_a() holds the same
    // data as a struct, so the two have to be changed together.
    constexpr char const* record_a = R"({"install_path":"/opt/a","product_name":"Alpha","product_key":"a",)"
                                     R"("image_path":"/x/tmp/a.jpg","tag":"sdk","size":"1.00 MB","specs":"s",)"
                                     R"("description":"d","release_date":"2024-01-01"})";

    // Filled by position. All nine values are strings, so a swapped pair would still compile;
    // other_fields stays empty.
    InstalledProduct product_a()
    {
        return { "/opt/a", "Alpha", "a", "/x/tmp/a.jpg", "sdk", "1.00 MB", "s", "d", "2024-01-01" };
    }

    // Each test gets a new fixture and so its own folder, in which config.json does not exist
    // until the test or a start writes it.
    class RuntimeSettingTest : public ::testing::Test {
    protected:
        std::filesystem::path config() const { return m_folder / "config.json"; }
        AppFolder app_folder() const { return AppFolder(m_folder.path()); }

        RuntimeSetting started()
        {
            auto setting = RuntimeSetting::create(app_folder());
            // ADD_FAILURE instead of an ASSERT macro, which contains a bare return and does not
            // compile in a function that returns a value.
            if (!setting)
                ADD_FAILURE() << setting.error().message;
            return std::move(setting).value();
        }

        // Hands over the nine known fields only. Members in p.other_fields are not passed on, so a
        // record saved this way has none.
        static Result<void> save(RuntimeSetting& setting, InstalledProduct const& p)
        {
            return setting.save_new_product({ p.install_path, p.product_name, p.product_key, p.image_path, p.tag,
                p.size, p.specs, p.description, p.release_date });
        }

        TempFolder m_folder;
    };

    TEST_F(RuntimeSettingTest, first_start_writes_the_22_byte_empty_library)
    {
        auto setting = started();
        EXPECT_TRUE(setting.product_library.empty());
        // The first start writes one line: 17 characters for the quoted name, one colon and four
        // braces make 22. The indented layout appears with the first change.
        EXPECT_EQ(read_file(config()), R"({"product_library":{}})");
        EXPECT_EQ(std::filesystem::file_size(config()), 22u);
    }

    TEST_F(RuntimeSettingTest, start_reads_whatever_layout_and_never_touches_the_file)
    {
        struct Case {
            char const* name;
            std::string text;
            std::size_t products;
            std::vector<KeptMember> other_fields {};
        };
        // A library the store cannot take does not stop the start: it begins with no products. In
        // the row with rating the kept name includes its quotes, since names are held as spelt in
        // the file.
        Case const cases[] = {
            { "empty object", "{}", 0 },
            { "no library member", R"({"other":[1,2]})", 0 },
            { "not an object", "[1, 2]", 0 },
            { "library not an object", R"({"product_library":"x"})", 0 },
            { "record lacks specs",
                R"({"product_library":{"a":{"install_path":"/a","product_name":"A","product_key":"a","image_path":"",)"
                R"("tag":"sdk","size":"1 MB","description":"d","release_date":"r"}}})",
                0 },
            { "size is a number",
                R"({"product_library":{"a":{"install_path":"/a","product_name":"A","product_key":"a","image_path":"",)"
                R"("tag":"sdk","size":1,"specs":"s","description":"d","release_date":"r"}}})",
                0 },
            { "record with an unknown member",
                R"({"product_library":{"a":{"install_path":"/opt/a","product_name":"Alpha","product_key":"a",)"
                R"("image_path":"/x/tmp/a.jpg","tag":"sdk","size":"1.00 MB","specs":"s","description":"d",)"
                R"("release_date":"2024-01-01","rating":5}}})",
                1, { { "\"rating\"", "5" } } },
            { "spread over lines", "\n { \"product_library\" :\n {\"a\": " + std::string(record_a) + " } }\n\t", 1 },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.name);
            write_file(config(), c.text);
            auto setting = started();
            EXPECT_EQ(setting.product_library.size(), c.products);
            if (c.products == 1) {
                auto expected = product_a();
                expected.other_fields = c.other_fields;
                EXPECT_EQ(setting.product_library.at("a"), expected);
            }
            EXPECT_EQ(read_file(config()), c.text);
        }
    }

    TEST_F(RuntimeSettingTest, start_stops_on_a_file_that_is_not_one_json_value)
    {
        struct Case {
            std::string text;
            std::string message;
        };
        // The parser's own wording is part of the expected text. Columns count from one and point
        // at where reading failed: three spaces fail at column 4, and the 19 characters of
        // {"product_library": at column 20.
        Case const cases[] = {
            { "",
                "Failed to parse JSON from file: parse error at line 1, column 1: syntax error while parsing value "
                "- unexpected end of input; expected '[', '{', or a literal" },
            { "   ",
                "Failed to parse JSON from file: parse error at line 1, column 4: syntax error while parsing value "
                "- unexpected end of input; expected '[', '{', or a literal" },
            { "not json",
                "Failed to parse JSON from file: parse error at line 1, column 2: syntax error while parsing "
                "value - invalid literal; last read: 'no'" },
            // The JSON reader would take a NUL for the end of the text and
            // never see what follows it.
            { std::string("{}") + '\0' + R"({"product_library":{}})",
                "Failed to parse JSON from file: the file holds a NUL byte (at byte 3)" },
            { "{} {}",
                "Failed to parse JSON from file: parse error at line 1, column 4: syntax error while parsing "
                "value - unexpected '{'; expected end of input" },
            { R"({"product_library":)",
                "Failed to parse JSON from file: parse error at line 1, column 20: syntax "
                "error while parsing value - unexpected end of input; expected '[', '{', or "
                "a literal" },
            { "{\"a\":\"\xff\"}", "Failed to parse JSON from file: the file is not UTF-8 text" },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.text);
            write_file(config(), c.text);
            auto setting = RuntimeSetting::create(app_folder());
            ASSERT_FALSE(setting);
            EXPECT_EQ(setting.error().message, c.message);
            EXPECT_EQ(read_file(config()), c.text);
        }
    }

    TEST_F(RuntimeSettingTest, a_read_error_is_a_parse_failure_with_its_cause)
    {
        // On Linux a directory can be opened for reading, but read fails with EISDIR. The system's
        // text for that error follows the parse prefix.
        std::filesystem::create_directory(config());
        auto setting = RuntimeSetting::create(app_folder());
        ASSERT_FALSE(setting);
        EXPECT_EQ(setting.error().message, "Failed to parse JSON from file: Is a directory");
    }

    TEST_F(RuntimeSettingTest, a_change_writes_the_indented_layout_byte_for_byte)
    {
        auto setting = started();
        ASSERT_TRUE(setting.save_new_product({ "/home/u/Kits/Café", "Café \"Noir\" ✓", "kit-1", "/app/tmp/kit-1.jpg",
            "sdk", "12.50 MB", "24-bit WAV", "Line one\nline two", "2024-05-01" }));
        // Two spaces per level, the known fields in fixed order and no line break at the end.
        // Quotes and line breaks are escaped, while é and ✓ stay as UTF-8.
        EXPECT_EQ(read_file(config()),
            "{\n"
            "  \"product_library\": {\n"
            "    \"kit-1\": {\n"
            "      \"install_path\": \"/home/u/Kits/Café\",\n"
            "      \"product_name\": \"Café \\\"Noir\\\" ✓\",\n"
            "      \"product_key\": \"kit-1\",\n"
            "      \"image_path\": \"/app/tmp/kit-1.jpg\",\n"
            "      \"tag\": \"sdk\",\n"
            "      \"size\": \"12.50 MB\",\n"
            "      \"specs\": \"24-bit WAV\",\n"
            "      \"description\": \"Line one\\nline two\",\n"
            "      \"release_date\": \"2024-05-01\"\n"
            "    }\n"
            "  }\n"
            "}");
        EXPECT_EQ(setting.product_library.at("kit-1").product_name, "Café \"Noir\" ✓");
    }

    TEST_F(RuntimeSettingTest, removing_the_last_product_leaves_an_empty_object_on_its_line)
    {
        write_file(config(), std::string(R"({"product_library":{"a":)") + record_a + "}}");
        auto setting = started();
        ASSERT_TRUE(setting.delete_product("a"));
        EXPECT_TRUE(setting.product_library.empty());
        // The empty object gets no inner line break, yet the outer member is still indented,
        // unlike the 22-byte form a first start writes.
        EXPECT_EQ(read_file(config()), "{\n  \"product_library\": {}\n}");
    }

    // An unknown key is not an error. The change still goes through the full rewrite, which is why
    // the compact file comes out indented. Round 0 tries the removal and round 1 the new path.
    TEST_F(RuntimeSettingTest, a_change_with_an_absent_key_rewrites_the_same_content_indented)
    {
        write_file(config(), std::string(R"({"product_library":{"a":)") + record_a + "}}");
        auto setting = started();
        auto const expected = nlohmann::json::parse(read_file(config()));
        for (int round = 0; round < 2; ++round) {
            auto result = round == 0 ? setting.delete_product("nope") : setting.save_new_install_path("nope", "/x");
            ASSERT_TRUE(result) << result.error().message;
            auto const text = read_file(config());
            EXPECT_EQ(nlohmann::json::parse(text), expected);
            EXPECT_NE(text.find("\n      \"install_path\": \"/opt/a\",\n"), std::string::npos);
            EXPECT_EQ(setting.product_library.at("a"), product_a());
        }
    }

    TEST_F(RuntimeSettingTest, relocation_changes_only_the_install_path_of_that_record)
    {
        auto setting = started();
        // b has the same install path as a. A relocation that matched records by path instead of
        // key would move both.
        auto b = product_a();
        b.product_key = "b";
        ASSERT_TRUE(save(setting, product_a()));
        ASSERT_TRUE(save(setting, b));
        ASSERT_TRUE(setting.save_new_install_path("a", "/mnt/new place"));

        auto moved = product_a();
        moved.install_path = "/mnt/new place";
        EXPECT_EQ(setting.product_library.at("a"), moved);
        EXPECT_EQ(setting.product_library.at("b"), b);
        EXPECT_EQ(RuntimeSetting::load_config(app_folder())->product_library, setting.product_library);
    }

    TEST_F(RuntimeSettingTest, saving_an_existing_key_replaces_the_whole_record)
    {
        write_file(config(),
            R"({"product_library":{"a":{"install_path":"/old","product_name":"Old","product_key":"a","image_path":"/i",)"
            R"("tag":"plugin","size":"9 GB","specs":"old","description":"old","release_date":"old","extra":"x"}}})");
        auto setting = started();
        ASSERT_TRUE(save(setting, product_a()));
        EXPECT_EQ(setting.product_library.at("a"), product_a());
        auto const text = read_file(config());
        // The new record contains no "old" anywhere, so one search of the whole file covers the
        // former path, specs, description and date.
        EXPECT_EQ(text.find("old"), std::string::npos);
        EXPECT_EQ(text.find("extra"), std::string::npos);
    }

    TEST_F(RuntimeSettingTest, members_the_store_does_not_know_are_written_back_as_they_were)
    {
        // Numbers no double holds exactly, escapes, nesting and white space
        // inside a kept value: all of it comes back byte for byte.
        write_file(config(),
            "{\"version\" : 123456789012345678901234567890,\"product_library\":{\"a\":{\"install_path\":\"/opt/a\","
            "\"product_name\":\"Alpha\",\"product_key\":\"a\",\"image_path\":\"/x/tmp/a.jpg\",\"rating\":1.0e+2,"
            "\"tag\":\"sdk\",\"size\":\"1.00 "
            "MB\",\"specs\":\"s\",\"description\":\"d\",\"release_date\":\"2024-01-01\","
            "\"n\\u00e9\":[1, {\"x\" :\n null}]}},\"window\":{ \"w\":1.50 },\"z\":\"\\ud83c\\udfb5\"}");
        auto setting = started();
        ASSERT_TRUE(setting.save_new_install_path("a", "/opt/b"));
        // Top-level members keep their places around the library, whereas unknown members of a
        // record move behind the nine known fields, in file order: rating stood before tag and now
        // follows release_date. White space between name and value is the writer's; white space
        // inside a value is the file's.
        EXPECT_EQ(read_file(config()),
            "{\n"
            "  \"version\": 123456789012345678901234567890,\n"
            "  \"product_library\": {\n"
            "    \"a\": {\n"
            "      \"install_path\": \"/opt/b\",\n"
            "      \"product_name\": \"Alpha\",\n"
            "      \"product_key\": \"a\",\n"
            "      \"image_path\": \"/x/tmp/a.jpg\",\n"
            "      \"tag\": \"sdk\",\n"
            "      \"size\": \"1.00 MB\",\n"
            "      \"specs\": \"s\",\n"
            "      \"description\": \"d\",\n"
            "      \"release_date\": \"2024-01-01\",\n"
            "      \"rating\": 1.0e+2,\n"
            "      \"n\\u00e9\": [1, {\"x\" :\n null}]\n"
            "    }\n"
            "  },\n"
            "  \"window\": { \"w\":1.50 },\n"
            "  \"z\": \"\\ud83c\\udfb5\"\n"
            "}");
        auto expected = product_a();
        expected.install_path = "/opt/b";
        expected.other_fields = { { "\"rating\"", "1.0e+2" }, { "\"n\\u00e9\"", "[1, {\"x\" :\n null}]" } };
        EXPECT_EQ(setting.product_library.at("a"), expected);

        // A record saved anew replaces the old one whole, its extra members too.
        ASSERT_TRUE(save(setting, product_a()));
        EXPECT_EQ(read_file(config()).find("rating"), std::string::npos);
        // Replacing a record drops only that record's extras; members beside the library survive.
        EXPECT_NE(read_file(config()).find("\"window\": { \"w\":1.50 }"), std::string::npos);
    }

    TEST_F(RuntimeSettingTest, a_change_starts_from_the_file_and_memory_follows_it_only_then)
    {
        auto setting = started();
        ASSERT_TRUE(save(setting, product_a()));
        // A hand edit while running: invisible until the next change, which
        // picks it up from the file.
        write_file(config(),
            R"({"product_library":{"h":{"install_path":"/h","product_name":"Hand","product_key":"h","image_path":"",)"
            R"("tag":"plugin","size":"2.00 MB","specs":"","description":"","release_date":""}}})");
        EXPECT_EQ(setting.product_library.count("h"), 0u);
        EXPECT_EQ(setting.product_library.count("a"), 1u);

        // h is known only to the file, so its path can change only if the change starts from
        // there. Memory then takes over the file's content, and a, which the edit dropped,
        // disappears.
        ASSERT_TRUE(setting.save_new_install_path("h", "/elsewhere"));
        EXPECT_EQ(setting.product_library.count("a"), 0u);
        EXPECT_EQ(setting.product_library.at("h").install_path, "/elsewhere");
    }

    TEST_F(RuntimeSettingTest, a_file_without_a_library_member_may_be_written)
    {
        // A missing member counts as an empty library, in contrast to one of the wrong type, after
        // which changes are refused.
        write_file(config(), R"({"other":true})");
        auto setting = started();
        ASSERT_TRUE(save(setting, product_a()));
        EXPECT_EQ(RuntimeSetting::load_config(app_folder())->product_library.at("a"), product_a());
    }

    TEST_F(RuntimeSettingTest, paths_that_are_not_utf8_are_stored_with_replacement_characters)
    {
        auto setting = started();
        ASSERT_TRUE(setting.save_new_product(
            { "/home/u/Caf\xe9", "N", "k", "/app/tmp/\xff\xfe.jpg", "sdk", "1.00 MB", "", "", "" }));
        // Memory takes the converted text, the same as in the file, not the bytes passed in. Each
        // stray byte becomes one replacement character, so \xff\xfe gives two.
        EXPECT_EQ(setting.product_library.at("k").install_path, "/home/u/Caf\xEF\xBF\xBD");
        EXPECT_EQ(setting.product_library.at("k").image_path, "/app/tmp/\xEF\xBF\xBD\xEF\xBF\xBD.jpg");
        EXPECT_NO_THROW(nlohmann::json::parse(read_file(config())));
    }

    TEST_F(RuntimeSettingTest, the_file_keeps_its_permission_bits_and_its_symbolic_link)
    {
        TempFolder elsewhere;
        auto const real = elsewhere / "library.json";
        write_file(real, "{}");
        // 0640 differs from the 0600 that mkstemp gives a new file, so a rewrite that did not
        // carry the bits over would show.
        std::filesystem::permissions(real, std::filesystem::perms(0640));
        std::filesystem::create_symlink(real, config());

        auto setting = started();
        ASSERT_TRUE(save(setting, product_a()));
        // Renaming a new file onto the link's path would replace the link; the rewrite has to go
        // to the file it points to.
        EXPECT_TRUE(std::filesystem::is_symlink(config()));
        EXPECT_EQ(std::filesystem::status(real).permissions(), std::filesystem::perms(0640));
        EXPECT_EQ(RuntimeSetting::load_config(app_folder())->product_library.at("a"), product_a());
        // No temporary file stays behind in either folder.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere.path()), {}), 1);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder.path()), {}), 1);
    }

    TEST_F(RuntimeSettingTest, start_removes_temporary_files_that_killed_rewrites_left_and_nothing_else)
    {
        write_file(config(), std::string(R"({"product_library":{"a":)") + record_a + "}}");
        std::string const library = read_file(config());
        // A leftover is .config.json. followed by exactly six letters or digits. The broken JSON
        // inside must not matter.
        for (char const* leftover : { ".config.json.AbC123", ".config.json.zzzzzz", ".config.json.000000" })
            write_file(m_folder / leftover, R"({"product_library":{"half)");
        // Near misses: five and seven characters, a hyphen, no leading dot, a short ending, and
        // files that have nothing to do with the store.
        std::vector<std::string> const kept_files { ".config.json.AbC12", ".config.json.AbC1234", ".config.json.ab-123",
            "config.json.AbC123", ".config.json.bak", "Kit.zip", "storeinstaller" };
        for (auto const& name : kept_files)
            write_file(m_folder / name, "keep");
        // Not regular files: never ours, whatever their names.
        std::filesystem::create_directory(m_folder / ".config.json.Folder");
        std::filesystem::create_symlink(m_folder / "Kit.zip", m_folder / ".config.json.Link00");
        // The temporary file of a rewrite that is still running in another copy of the program.
        write_file(m_folder / ".config.json.Live00", "in progress");
        // A flock belongs to the open file description, so this one conflicts with a lock tried
        // through another open, even within one process. That lets the test stand in for a second
        // running copy.
        int const live = ::open((m_folder / ".config.json.Live00").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(live, 0);
        ASSERT_EQ(::flock(live, LOCK_EX), 0);

        // The lock has to be held until the start has finished; closing the descriptor releases
        // it, and the file would then look abandoned.
        auto setting = started();
        ::close(live);

        EXPECT_EQ(setting.product_library.at("a"), product_a());
        EXPECT_EQ(read_file(config()), library);
        std::set<std::string> names;
        for (auto const& entry : std::filesystem::directory_iterator(m_folder.path()))
            names.insert(entry.path().filename().string());
        std::set<std::string> expected(kept_files.begin(), kept_files.end());
        expected.insert({ "config.json", ".config.json.Folder", ".config.json.Link00", ".config.json.Live00" });
        // Comparing whole sets checks both directions at once: the three leftovers are gone and
        // nothing else is.
        EXPECT_EQ(names, expected);
    }

    TEST_F(RuntimeSettingTest, leftovers_are_swept_where_a_linked_library_file_lives)
    {
        TempFolder elsewhere;
        write_file(elsewhere / "library.json", "{}");
        // The leftover is named after config.json although the real file is library.json, and it
        // lies in the target's folder, not the link's.
        write_file(elsewhere / ".config.json.AbC123", "{");
        std::filesystem::create_symlink(elsewhere / "library.json", config());
        auto setting = started();
        EXPECT_FALSE(std::filesystem::exists(elsewhere / ".config.json.AbC123"));
        EXPECT_TRUE(std::filesystem::exists(elsewhere / "library.json"));
    }

    TEST_F(RuntimeSettingTest, the_app_folder_is_the_folder_of_this_running_program)
    {
        auto folder = AppFolder::of_running_executable();
        ASSERT_TRUE(folder) << folder.error().message;
        // equivalent compares the folders as file system objects, so two spellings of one path
        // still match. /proc/self/exe is Linux's link to the running binary.
        EXPECT_TRUE(
            std::filesystem::equivalent(folder->path(), std::filesystem::read_symlink("/proc/self/exe").parent_path()));
    }

}
}
