// Whatever sits at config.json, start-up ends: with the store's text when the
// file cannot be read as a library, with a library otherwise. A document the
// store could not read in full is never written over.

#include "installer_context/settings/config_file.hpp"
#include "installer_context/settings/runtime_setting.hpp"
#include "library_store/library_store_test_support.hpp"

#include <cctype>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

    using testing::read_file;
    using testing::TempFolder;
    using testing::write_file;

    // Builds one member of the library object with the nine known fields. `extra` goes in raw just
    // before the closing brace, so it has to bring its own leading comma, and a known field
    // repeated there comes second. Nothing is escaped: a byte such as \xe9 reaches the file
    // exactly as passed.
    std::string record(std::string const& key, std::string const& name, std::string const& extra = "")
    {
        return "\"" + key + R"(":{"install_path":"/opt/)" + key + R"(","product_name":")" + name
            + R"(","product_key":")" + key + R"(","image_path":"","tag":"sdk","size":"1.00 MB","specs":"s",)"
            + R"("description":"d","release_date":"r")" + extra + "}";
    }

    std::string library_of(std::string const& records) { return R"({"product_library":{)" + records + "}}"; }

    // One row of the table. Rows are filled by position, so the order of members matters, and the
    // defaulted ones at the end may be left out. When start_failure is set the test stops after
    // checking it, and names, refusal and kept are not looked at.
    struct Case {
        char const* name;
        // Puts something at `config` (the file's path).
        std::function<void(std::filesystem::path const& config)> prepare;
        // Start-up fails with this text; or, when empty, starts with:
        std::string start_failure;
        // these products' names, by key, and
        std::map<std::string, std::string> names {};
        // every change refused with this reason, leaving the file as it was
        // (empty: changes are made).
        std::string refusal {};
        // Texts the file still holds after a change, as they were spelt.
        std::vector<std::string> kept {};
    };

    void write(std::filesystem::path const& config, std::string const& text) { write_file(config, text); }

    // Where a repeated member leaves a product, the names show that the later one wins on reading.
    // The earlier one then exists only in the file, and a rewrite would lose it.
    std::vector<Case> const cases {
        { "a FIFO", [](auto const& config) { ASSERT_EQ(::mkfifo(config.c_str(), 0600), 0); },
            "Failed to open config file: it is a FIFO, not a regular file" },
        { "a link to a device that never ends",
            [](auto const& config) { std::filesystem::create_symlink("/dev/zero", config); },
            "Failed to open config file: it is a character device, not a regular file" },
        { "a file past the size limit",
            [](auto const& config) {
                // resize_file needs an existing file, hence the empty write first. Growing it
                // fills the file with NUL bytes; one byte past the limit must be enough for the
                // refusal.
                write(config, "");
                std::filesystem::resize_file(config, max_config_file_size + 1);
            },
            "Failed to open config file: it is larger than 64 MiB, more than any library needs" },
        { "a file of exactly the size limit, read and judged as JSON",
            [](auto const& config) {
                // At the limit itself the size check lets the file through. All its bytes are NUL,
                // so the complaint about byte 1, counted from one, proves that the contents were
                // examined.
                write(config, "");
                std::filesystem::resize_file(config, max_config_file_size);
            },
            "Failed to parse JSON from file: the file holds a NUL byte (at byte 1)" },
        { "text that is not UTF-8", [](auto const& config) { write(config, library_of(record("a", "Caf\xe9"))); },
            "Failed to parse JSON from file: the file is not UTF-8 text" },
        { "a document that is not an object",
            [](auto const& config) { write(config, "[" + library_of(record("a", "Alpha")) + "]"); }, "", {},
            "the file's value is not a JSON object" },
        { "a library that is not an object",
            [](auto const& config) { write(config, R"({"product_library":[{"a":1}]})"); }, "", {},
            "\"product_library\" is not an object" },
        { "a field of the wrong type",
            [](auto const& config) { write(config, library_of(record("a", "Alpha", R"(,"tag":7)"))); }, "", {},
            "field \"tag\" of record \"a\" is not a string" },
        { "a repeated product key",
            [](auto const& config) { write(config, library_of(record("a", "First") + "," + record("a", "Second"))); },
            "", { { "a", "Second" } }, "the record \"a\" appears more than once" },
        { "a repeated field",
            [](auto const& config) { write(config, library_of(record("a", "Alpha", R"(,"product_name":"Again")"))); },
            "", { { "a", "Again" } }, "the field \"product_name\" appears more than once in record \"a\"" },
        { "a repeated field spelt with an escape",
            [](auto const& config) { write(config, library_of(record("a", "Alpha", R"(,"t\u0061g":"plugin")"))); }, "",
            { { "a", "Alpha" } }, "the field \"t\\u0061g\" appears more than once in record \"a\"" },
        { "a repeated library member",
            [](auto const& config) {
                // The second object wins, so only Beta is in memory. Alpha remains in the file,
                // which is why a change has to be refused instead of writing out what was read.
                write(config,
                    R"({"product_library":{)" + record("a", "Alpha") + R"(},"product_library":{)" + record("b", "Beta")
                        + "}}");
            },
            "", { { "b", "Beta" } }, "the member \"product_library\" appears more than once" },
        { "a repeated member the store does not know",
            [](auto const& config) { write(config, R"({"x":1,"product_library":{},"x":2})"); }, "", {},
            "the member \"x\" appears more than once" },
        { "members the store does not know, at every level",
            [](auto const& config) {
                // Unknown members sit before and after the library and inside a record. The writer
                // lays out the line around a kept value but not the value itself: {"a":[1,2]}
                // stays on one line. rating ends its record, so no comma follows it.
                write(config,
                    R"({"first":{"a":[1,2]},"product_library":{)" + record("a", "Alpha", R"(,"rating":5)")
                        + R"(},"last":null})");
            },
            "", { { "a", "Alpha" } }, "",
            { "\n  \"first\": {\"a\":[1,2]},\n", "\n      \"rating\": 5\n", "\n  \"last\": null\n}" } },
    };

    // GoogleTest finds this overload through the argument's namespace when it prints a parameter.
    // Without it a failing row would be shown as the raw bytes of the struct.
    void PrintTo(Case const& c, std::ostream* out) { *out << c.name; }

    class HostileLibraryFileTest : public ::testing::TestWithParam<Case> {
    protected:
        std::filesystem::path config() const { return m_folder / "config.json"; }

        // What the path holds, compared without reading a FIFO or a device.
        std::string snapshot() const
        {
            struct stat status { };
            // lstat looks at the link itself, so the row that links to /dev/zero is compared as a
            // link and the device is never opened.
            if (::lstat(config().c_str(), &status) != 0)
                return "absent";
            if (!S_ISREG(status.st_mode))
                return "mode " + std::to_string(status.st_mode);
            // The shift binds tighter than the comparison: above 1048576 bytes only the size is
            // compared, which spares the two size-limit rows from loading the whole file.
            if (status.st_size > 1 << 20)
                return "size " + std::to_string(status.st_size);
            return read_file(config());
        }

        TempFolder m_folder;
    };

    TEST_P(HostileLibraryFileTest, start_up_ends_and_nothing_the_file_holds_is_lost)
    {
        auto const& c = GetParam();
        c.prepare(config());
        // Taken after prepare and before create, so that anything start-up itself does to the file
        // counts as a change.
        auto const before = snapshot();

        auto setting = RuntimeSetting::create(AppFolder(m_folder.path()));
        if (!c.start_failure.empty()) {
            ASSERT_FALSE(setting);
            EXPECT_EQ(setting.error().message, c.start_failure);
            EXPECT_EQ(snapshot(), before);
            return;
        }
        ASSERT_TRUE(setting) << setting.error().message;
        std::map<std::string, std::string> names;
        for (auto const& [key, product] : setting->product_library)
            names[key] = product.product_name;
        EXPECT_EQ(names, c.names);

        auto const memory = setting->product_library;
        auto changed = setting->save_new_product({ "/opt/new", "New", "new", "", "plugin", "", "", "", "" });
        if (!c.refusal.empty()) {
            ASSERT_FALSE(changed);
            EXPECT_EQ(changed.error().message, "Config file holds an unreadable product library: " + c.refusal);
            // A refused change must leave memory alone too, or it would show a product that the
            // file does not hold.
            EXPECT_EQ(setting->product_library, memory);
            EXPECT_EQ(snapshot(), before);
            return;
        }
        ASSERT_TRUE(changed) << changed.error().message;
        EXPECT_EQ(setting->product_library.size(), memory.size() + 1);
        // Everything that was there is still there.
        auto const after = RuntimeSetting::load_config(AppFolder(m_folder.path()));
        ASSERT_TRUE(after);
        // at() throws for a lost key, which GoogleTest reports as a failure of the test.
        for (auto const& [key, product] : memory)
            EXPECT_EQ(after->product_library.at(key), product);
        auto const text = read_file(config());
        for (auto const& kept : c.kept)
            EXPECT_NE(text.find(kept), std::string::npos) << kept << " in " << text;
    }

    // Test names may hold only letters, digits and underscores and must differ within the suite,
    // so two rows whose names differ only in punctuation would clash. "a FIFO" becomes a_FIFO.
    INSTANTIATE_TEST_SUITE_P(Table, HostileLibraryFileTest, ::testing::ValuesIn(cases), [](auto const& info) {
        std::string name;
        // isalnum is undefined for negative values, which a plain char can hold, hence the cast.
        for (char const* c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

}
}
