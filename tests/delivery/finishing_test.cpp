/*
 * Checks copying a product's cover into the cache folder, measuring a product folder on disk, and
 * recording the installed product in the library. The tests build their product trees inside a
 * TempFolder and pass such a folder as the application folder, so the cache appears as its "tmp"
 * subfolder and the library as its config.json. The metadata tests start a context on that folder
 * first, save through it, and then load the configuration again from disk to see what was really
 * written. Failures are provoked with real obstacles in the file system.
 */
#include "lib/cover_limit.hpp"
#include "lib/delivery/finishing.hpp"
#include "support/files.hpp"
#include "support/started_context.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

    using testing::read_file;
    using testing::started_context;
    using testing::TempFolder;
    using testing::write_file;

    namespace fs = std::filesystem;

    // Filled by position, so the order must follow the members of DownloadInfo; two swapped
    // strings would still compile. The key "deep-kit" is the one the metadata tests look up
    // afterwards. The message, url, file name and count have no counterpart in the
    // InstalledProduct expected below.
    DownloadInfo record_for(std::string const& file_name)
    {
        return { "ok", "http://127.0.0.1:1/x.zip", file_name, "Deep Kit", "deep-kit", 3, "sdk", "24-bit", "Drums",
            "2026-01-02" };
    }

    TEST(CopyCoverImage, copies_the_cover_under_the_archive_name_with_jpg_into_the_cache_beside_the_executable)
    {
        struct Case {
            std::string file_name;
            std::string cached_name;
        };
        // Each ".zip" in the name is replaced, not just the last extension: "Kit.zip.zip" becomes
        // "Kit.jpg.jpg". A name without ".zip" is kept unchanged, so the cached cover of "Kit" has
        // no extension at all.
        Case const cases[] = {
            { "Kit.zip", "Kit.jpg" },
            { "Kit", "Kit" },
            { "Kit.zip.zip", "Kit.jpg.jpg" },
        };
        for (auto const& c : cases) {
            TempFolder folder;
            fs::path const product = folder.path() / "install" / "Kit";
            fs::create_directories(product);
            // The file name is part of the content, so the bytes read back belong to this case's
            // own cover.
            write_file(product / "CoverImage.jpg", "jpeg bytes " + c.file_name);

            Result<fs::path> cached = copy_cover_image(AppFolder(folder.path()), product, c.file_name);
            ASSERT_TRUE(cached) << cached.error().message;
            EXPECT_EQ(*cached, folder.path() / "tmp" / c.cached_name);
            EXPECT_EQ(read_file(*cached), "jpeg bytes " + c.file_name);
        }
    }

    TEST(CopyCoverImage, without_a_cover_returns_an_empty_path_and_still_creates_the_cache_folder)
    {
        TempFolder folder;
        fs::path const product = folder.path() / "install" / "Kit";
        fs::create_directories(product);
        Result<fs::path> cached = copy_cover_image(AppFolder(folder.path()), product, "Kit.zip");
        // A product without a cover is a success with an empty path, not an error, so the result
        // is checked before the path inside it.
        ASSERT_TRUE(cached) << cached.error().message;
        EXPECT_TRUE(cached->empty());
        EXPECT_TRUE(fs::is_directory(folder.path() / "tmp"));
        EXPECT_TRUE(fs::is_empty(folder.path() / "tmp"));
    }

    TEST(CopyCoverImage, a_cover_past_the_cap_is_not_copied_and_the_product_has_none)
    {
        struct Case {
            std::uint64_t size;
            bool copied;
        };
        // The limit is inclusive: exactly max_cover_size bytes are still copied, one byte more is
        // not.
        for (auto const& c : { Case { max_cover_size, true }, Case { max_cover_size + 1, false } }) {
            SCOPED_TRACE(c.size);
            TempFolder folder;
            fs::path const product = folder.path() / "install" / "Kit";
            fs::create_directories(product);
            write_file(product / "CoverImage.jpg", "");
            // Growing an empty file gives it the wanted length without building the content in
            // memory. The added bytes read as zeros, so the outcome depends on the size and not on
            // valid image data.
            fs::resize_file(product / "CoverImage.jpg", c.size);
            Result<fs::path> cached = copy_cover_image(AppFolder(folder.path()), product, "Kit.zip");
            ASSERT_TRUE(cached) << cached.error().message;
            // A cover that is too large gives the same answer as a missing one: success with an
            // empty path.
            EXPECT_EQ(cached->empty(), !c.copied);
            EXPECT_EQ(fs::exists(folder.path() / "tmp" / "Kit.jpg"), c.copied);
        }
    }

    TEST(CopyCoverImage, a_later_product_with_the_same_archive_name_replaces_the_cached_cover)
    {
        TempFolder folder;
        // The two products live in different folders but share the archive name, so both covers
        // map to tmp/Kit.jpg. A copy that refused to overwrite would fail the assertion in the
        // second round.
        for (std::string const content : { "first", "second" }) {
            fs::path const product = folder.path() / content / "Kit";
            fs::create_directories(product);
            write_file(product / "CoverImage.jpg", content);
            ASSERT_TRUE(copy_cover_image(AppFolder(folder.path()), product, "Kit.zip"));
        }
        EXPECT_EQ(read_file(folder.path() / "tmp" / "Kit.jpg"), "second");
    }

    TEST(CopyCoverImage, reports_cache_folder_and_copy_failures)
    {
        TempFolder folder;
        // One product with a proper cover serves both cases, which leaves the target side as the
        // cause of each failure.
        fs::path const product = folder.path() / "Kit";
        fs::create_directories(product);
        write_file(product / "CoverImage.jpg", "jpeg");

        // A file where the cache folder should be: the folder cannot be made.
        TempFolder blocked;
        write_file(blocked.path() / "tmp", "in the way");
        Result<fs::path> no_cache = copy_cover_image(AppFolder(blocked.path()), product, "Kit.zip");
        ASSERT_FALSE(no_cache);
        EXPECT_FALSE(no_cache.error().message.empty());

        // A folder where the copy should go: the copy fails, the cover stays.
        TempFolder occupied;
        fs::create_directories(occupied.path() / "tmp" / "Kit.jpg");
        Result<fs::path> no_copy = copy_cover_image(AppFolder(occupied.path()), product, "Kit.zip");
        ASSERT_FALSE(no_copy);
        EXPECT_FALSE(no_copy.error().message.empty());
    }

    TEST(GetFolderSize, sums_file_lengths_recursively_and_counts_links_by_their_own_length)
    {
        TempFolder folder;
        fs::path const product = folder.path() / "Kit";
        fs::create_directories(product / "Samples" / "Deep");
        // The three sizes differ and sit at three depths, so a level that is skipped shows up in
        // the total: 1048576 + 1000 + 24 = 1049600.
        write_file(product / "a.wav", std::string(1048576, 'a'));
        write_file(product / "Samples" / "b.wav", std::string(1000, 'b'));
        write_file(product / "Samples" / "Deep" / "c.wav", std::string(24, 'c'));
        // An empty folder adds nothing to the sum.
        fs::create_directories(product / "Empty");

        Result<std::uint64_t> plain = get_folder_size(product);
        ASSERT_TRUE(plain) << plain.error().message;
        EXPECT_EQ(*plain, 1048576u + 1000u + 24u);

        // A link to a large file and a link to a folder outside: each counts the
        // length of the path it holds, and the linked folder is not walked.
        fs::path const outside = folder.path() / "outside";
        fs::create_directories(outside);
        write_file(outside / "huge.bin", std::string(5000000, 'h'));
        // The link texts are kept as strings because their lengths are part of the expected total.
        std::string const file_target = (outside / "huge.bin").string();
        std::string const folder_target = outside.string();
        fs::create_symlink(file_target, product / "link-to-file");
        fs::create_directory_symlink(folder_target, product / "Samples" / "link-to-folder");
        // The target of this link does not exist, so measuring must not follow it or report an
        // error for it.
        fs::create_symlink(product / "missing", product / "dangling");

        Result<std::uint64_t> linked = get_folder_size(product);
        ASSERT_TRUE(linked) << linked.error().message;
        // The earlier total plus the lengths of three link texts. Following the file link would
        // add 5000000 instead.
        EXPECT_EQ(*linked,
            1048576u + 1000u + 24u + file_target.size() + folder_target.size() + (product / "missing").string().size());
    }

    TEST(GetFolderSize, a_path_that_is_not_an_existing_folder_measures_zero)
    {
        TempFolder folder;
        write_file(folder.path() / "file.txt", "12345");
        // A missing path, a regular file and an empty path all succeed with zero; the five bytes
        // in file.txt are not counted.
        for (fs::path const& path : { folder.path() / "missing", folder.path() / "file.txt", fs::path() }) {
            Result<std::uint64_t> size = get_folder_size(path);
            ASSERT_TRUE(size) << path;
            EXPECT_EQ(*size, 0u) << path;
        }
    }

    TEST(SaveProductMetadata, records_the_product_with_the_measured_size_text)
    {
        TempFolder folder;
        auto context = started_context(folder.path());
        fs::path const product = folder.path() / "install" / "Kit";
        fs::create_directories(product);
        // 1048576 bytes are 1024 * 1024, which the record shows as "1.00 MB".
        write_file(product / "a.wav", std::string(1048576, 'a'));

        // The test does not create the cover file; its path is recorded as given.
        Result<void> saved
            = save_product_metadata(context, product, folder.path() / "tmp" / "Kit.jpg", record_for("Kit.zip"));
        ASSERT_TRUE(saved) << saved.error().message;

        Result<RuntimeSetting> on_disk = RuntimeSetting::load_config(AppFolder(folder.path()));
        ASSERT_TRUE(on_disk);
        // Asserted before the at() calls, which throw when the key is absent.
        ASSERT_EQ(on_disk->product_library.count("deep-kit"), 1u);
        InstalledProduct const expected { product.string(), "Deep Kit", "deep-kit",
            (folder.path() / "tmp" / "Kit.jpg").string(), "sdk", "1.00 MB", "24-bit", "Drums", "2026-01-02" };
        EXPECT_EQ(on_disk->product_library.at("deep-kit"), expected);

        // The same record is what the running library shows.
        Result<InstalledProduct> in_memory = context.with_library(
            [](RuntimeSetting& library) -> Result<InstalledProduct> { return library.product_library.at("deep-kit"); });
        ASSERT_TRUE(in_memory);
        EXPECT_EQ(*in_memory, expected);
    }

    TEST(SaveProductMetadata, a_missing_product_folder_is_recorded_with_zero_size)
    {
        TempFolder folder;
        auto context = started_context(folder.path());
        // The empty cover path, as copy_cover_image returns it for a product without a cover, is
        // stored as an empty string.
        Result<void> saved = save_product_metadata(context, folder.path() / "nowhere", {}, record_for("Kit.zip"));
        ASSERT_TRUE(saved) << saved.error().message;
        Result<RuntimeSetting> on_disk = RuntimeSetting::load_config(AppFolder(folder.path()));
        ASSERT_TRUE(on_disk);
        EXPECT_EQ(on_disk->product_library.at("deep-kit").size, "0.00 MB");
        EXPECT_EQ(on_disk->product_library.at("deep-kit").image_path, "");
    }

    TEST(SaveProductMetadata, a_store_failure_is_the_result_and_the_library_stays_as_it_was)
    {
        TempFolder folder;
        auto context = started_context(folder.path());
        // Removed after the context has started, so starting succeeds and the save is what fails
        // on the absent file.
        fs::remove(folder.path() / "config.json");
        Result<void> saved = save_product_metadata(context, folder.path(), {}, record_for("Kit.zip"));
        ASSERT_FALSE(saved);
        // rfind with position 0 tests for a prefix; whatever follows it in the message is left
        // open.
        EXPECT_EQ(saved.error().message.rfind("Failed to open config file", 0), 0u) << saved.error().message;
        // A failed save must not leave a new config file behind.
        EXPECT_FALSE(fs::exists(folder.path() / "config.json"));
    }

}
}
