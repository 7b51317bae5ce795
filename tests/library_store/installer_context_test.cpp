/*
 * Exercises the lock around the in-memory library and, apart from that, the conversion of
 * arbitrary bytes to UTF-8. The lock tests reach the library through with_library, which hands a
 * RuntimeSetting to a callback and passes on its result. One separates a returned error, after
 * which the lock still works, from an exception, after which it does not. The other lets threads
 * write and read at once, then compares the file, the memory and the expected records.
 */
#include "installer_context/installer_context.hpp"
#include "installer_context/settings/utf8_text.hpp"
#include "library_store/library_store_test_support.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orvane {
namespace {

    using testing::started_context;
    using testing::TempFolder;

    TEST(InstallerContextTest, a_holder_that_fails_unexpectedly_poisons_the_lock_for_good)
    {
        TempFolder folder;
        auto context = started_context(folder.path());

        // Ordinary failures are values and leave the lock usable.
        auto failed = context.with_library([](RuntimeSetting&) -> Result<int> { return Error { "plain failure" }; });
        EXPECT_EQ(failed.error().message, "plain failure");
        EXPECT_TRUE(context.with_library([](RuntimeSetting&) -> Result<int> { return 1; }));

        // The callback leaves a half-made record in memory and throws. The exception reaches the
        // caller, and since the library may now be inconsistent, later callers must not get it.
        EXPECT_THROW(context.with_library([](RuntimeSetting& setting) -> Result<void> {
            setting.product_library["half"] = {};
            throw std::runtime_error("died half-way");
        }),
            std::runtime_error);

        bool ran = false;
        // Two attempts, because being refused once must not clear the state. The callback must not
        // run in either.
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto result = context.with_library([&](RuntimeSetting&) -> Result<void> {
                ran = true;
                return {};
            });
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message, "Failed to acquire lock!");
        }
        EXPECT_FALSE(ran);
    }

    TEST(InstallerContextTest, concurrent_changes_and_reads_lose_no_record)
    {
        TempFolder folder;
        auto context = started_context(folder.path());
        constexpr int writers = 6;
        constexpr int products_per_writer = 15;

        std::atomic<bool> writing { true };
        std::atomic<int> failures { 0 };
        std::atomic<int> torn_reads { 0 };
        std::vector<std::thread> threads;
        for (int w = 0; w < writers; ++w) {
            // w is copied since the loop goes on changing it; everything else is shared by
            // reference and outlives the threads, which are all joined below.
            threads.emplace_back([&, w] {
                for (int i = 0; i < products_per_writer; ++i) {
                    // The writer's number is part of the key, such as p2-7, so no two writers
                    // touch the same record and each outcome is predictable.
                    auto key = "p" + std::to_string(w) + "-" + std::to_string(i);
                    auto saved = context.with_library([&](RuntimeSetting& s) {
                        return s.save_new_product(
                            { "/opt/" + key, "Name " + key, key, "", "sdk", "1.00 MB", "", "", "" });
                    });
                    // Every third product is moved, every fifth removed again.
                    auto moved = context.with_library(
                        [&](RuntimeSetting& s) { return s.save_new_install_path(key, "/moved/" + key); });
                    // A default Result<void> counts as success, so products that are not removed
                    // add no failure.
                    Result<void> removed;
                    if (i % 5 == 0)
                        removed = context.with_library([&](RuntimeSetting& s) { return s.delete_product(key); });
                    if (!saved || !moved || !removed)
                        ++failures;
                }
            });
        }
        for (int r = 0; r < 2; ++r) {
            threads.emplace_back([&] {
                while (writing) {
                    // Under the lock a reader may meet a record before or after its move, but
                    // never with another key or path.
                    auto ok = context.with_library([&](RuntimeSetting& s) -> Result<void> {
                        for (auto const& [key, product] : s.product_library)
                            if (product.product_key != key
                                || (product.install_path != "/opt/" + key && product.install_path != "/moved/" + key))
                                ++torn_reads;
                        return {};
                    });
                    if (!ok)
                        ++failures;
                }
            });
        }
        // The writers fill the first six places. They are joined first, then the flag is cleared
        // to end the readers; waiting for a reader while writing is still true would never return.
        for (int w = 0; w < writers; ++w)
            threads[static_cast<std::size_t>(w)].join();
        writing = false;
        for (auto& thread : threads)
            if (thread.joinable())
                thread.join();

        EXPECT_EQ(failures, 0);
        EXPECT_EQ(torn_reads, 0);
        auto const on_disk = RuntimeSetting::load_config(AppFolder(folder.path()));
        ASSERT_TRUE(on_disk);
        std::size_t expected = 0;
        for (int w = 0; w < writers; ++w) {
            for (int i = 0; i < products_per_writer; ++i) {
                auto key = "p" + std::to_string(w) + "-" + std::to_string(i);
                SCOPED_TRACE(key);
                if (i % 5 == 0) {
                    EXPECT_EQ(on_disk->product_library.count(key), 0u);
                    continue;
                }
                // Each writer removes i = 0, 5 and 10 and keeps 12 products, so the count ends at
                // 72.
                ++expected;
                ASSERT_EQ(on_disk->product_library.count(key), 1u);
                EXPECT_EQ(on_disk->product_library.at(key).install_path, "/moved/" + key);
            }
        }
        EXPECT_EQ(on_disk->product_library.size(), expected);
        auto memory
            = context.with_library([](RuntimeSetting& s) -> Result<ProductLibrary> { return s.product_library; });
        EXPECT_EQ(*memory, on_disk->product_library);
    }

    TEST(Utf8TextTest, each_ill_formed_subsequence_becomes_one_replacement_character)
    {
        std::string const r = "\xEF\xBF\xBD";
        struct Case {
            std::string bytes;
            std::string text;
        };
        // A valid start that is cut short gives one replacement, as with E2 9C. Bytes that cannot
        // begin or continue a well-formed sequence at their place are replaced one by one: ED A0
        // 80 gives three, since A0 may not follow ED.
        Case const cases[] = {
            { "plain ascii", "plain ascii" },
            { "Caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x8E\xB5", "Caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x8E\xB5" },
            { "Caf\xE9", "Caf" + r },
            { "\xFF\xFE", r + r },
            { "\xC0\xAF", r + r }, // overlong
            { "\xED\xA0\x80", r + r + r }, // surrogate
            { "\xF4\x90\x80\x80", r + r + r + r }, // past U+10FFFF
            { "\xE2\x9C", r }, // truncated at the end
            { "\xE2\x9Cx", r + "x" }, // truncated before another character
            { "\xF0\x9F\x8E", r },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.bytes);
            EXPECT_EQ(to_utf8_lossy(c.bytes), c.text);
        }
    }

}
}
