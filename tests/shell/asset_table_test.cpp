/*
 * Checks the table of packed page files against the fixture folder it was made from. Entries are
 * expanded and compared with the files on disk, requests are resolved to the entry that serves
 * them, and hand-made or altered entries show what validate() and decompress() reject.
 */
#include "shell/assets/asset_table.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace orvane {
std::span<AssetEntry const> fixture_assets();
}

namespace {

using namespace orvane;

// The path begins with a slash and is simply appended to the folder. Binary mode keeps the bytes
// unchanged for the comparison.
std::string read_fixture(std::string_view path)
{
    std::ifstream in(std::string(ORVANE_FIXTURE_ASSETS) + std::string(path), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(AssetTable, packer_output_expands_to_every_file_byte_for_byte)
{
    AssetTable const table { fixture_assets() };
    // Without the count, an empty or shortened table would pass the loop unnoticed.
    ASSERT_EQ(table.entries().size(), 6u);
    for (auto const& entry : table.entries()) {
        auto bytes = AssetTable::decompress(entry);
        ASSERT_TRUE(bytes) << entry.path;
        EXPECT_EQ(*bytes, read_fixture(entry.path)) << entry.path;
    }
    EXPECT_TRUE(table.validate());
}

// For "/docs" there is no exact entry and no "/docs.html", so "/docs/index.html" is served.
// "/docs/" with its final slash, and a path without the leading one, fall through to the page
// document.
TEST(AssetTable, lookup_tries_path_then_html_then_folder_index_then_page_document)
{
    AssetTable const table { fixture_assets() };
    struct Case {
        char const* request;
        char const* served;
    } const cases[] = {
        { "/index.html", "/index.html" },
        { "/assets/style.css", "/assets/style.css" },
        { "/assets/module.wasm", "/assets/module.wasm" },
        { "/about", "/about.html" },
        { "/docs", "/docs/index.html" },
        { "/", "/index.html" },
        { "/missing.js", "/index.html" },
        { "/assets/missing", "/index.html" },
        { "/deep/unknown/route", "/index.html" },
        { "/docs/", "/index.html" },
        { "assets/style.css", "/index.html" },
    };
    for (auto const& c : cases) {
        auto entry = table.resolve(c.request);
        ASSERT_TRUE(entry) << c.request;
        EXPECT_EQ(entry->path, c.served) << c.request;
    }
}

unsigned char const no_bytes[] = { 0 };

TEST(AssetTable, a_table_without_the_page_document_resolves_nothing_unknown_and_is_invalid)
{
    AssetEntry const entries[] = { { "/app.js", no_bytes, 1, 0 } };
    AssetTable const table { entries };
    EXPECT_FALSE(table.resolve("/missing"));
    auto valid = table.validate();
    ASSERT_FALSE(valid);
    EXPECT_NE(valid.error().message.find("/index.html"), std::string::npos);
}

TEST(AssetTable, an_unsorted_table_is_invalid)
{
    // "/index.html" sorts after "/app.js". The page document is present, so the order is what
    // makes this table invalid.
    AssetEntry const entries[] = { { "/index.html", no_bytes, 1, 0 }, { "/app.js", no_bytes, 1, 0 } };
    EXPECT_FALSE(AssetTable { entries }.validate());
}

TEST(AssetTable, an_entry_that_does_not_expand_to_its_length_is_reported_corrupt)
{
    AssetTable const table { fixture_assets() };
    // A copy, so changing its sizes leaves the table as it is. One byte more than the real length
    // has to be noticed after expansion.
    auto entry = *table.find_exact("/about.html");
    entry.size += 1;
    auto bytes = AssetTable::decompress(entry);
    ASSERT_FALSE(bytes);
    EXPECT_NE(bytes.error().message.find("/about.html"), std::string::npos);

    entry = *table.find_exact("/about.html");
    // Cuts the last two bytes off the packed data, so the stream ends early.
    entry.compressed_size -= 2;
    EXPECT_FALSE(AssetTable::decompress(entry));
}

}
