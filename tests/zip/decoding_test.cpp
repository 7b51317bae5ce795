/*
 * Builds ZIP archives in memory, decodes their single entry through zip::decode_entry and checks
 * the restored bytes or the error text. Most tests go through round_trip(), which writes, opens
 * and decodes in one call, and many loop over the method and backend pairs from method_cases().
 * Tests that need a hand-made stream compress the content themselves, alter the bytes and add them
 * as a stored entry whose method_id names the real codec. Tests of forged dictionary sizes decode
 * in a forked child with limited address space, so only a pass or fail comes back from them.
 */
#include "lib/zip/crc32.hpp"
#include "lib/zip/entry_writer.hpp"
#include "lib/zip/zip_archive.hpp"
#include "support.hpp"
#include "zip_writer.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane {
namespace {

    using namespace zip_writer;
    using testing::MemoryTarget;

    // The span only points into `text`, so the string must outlive every use of it; a temporary is
    // fine only within the same full expression.
    std::span<std::uint8_t const> as_bytes(std::string const& text)
    {
        return { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() };
    }

    // Decodes the single entry of an archive holding `content` written with `options`.
    Result<std::string> round_trip(std::string const& content, EntryOptions const& options,
        zip::InflateBackend inflate = zip::InflateBackend::fast)
    {
        ZipWriter writer;
        writer.add_file("Kit/a.wav", content, options);
        auto bytes = writer.finish_to_bytes();
        auto archive = zip::ZipArchive::open(bytes);
        // Failures to open and failures to decode come back through the same Result, so only the
        // message tells a test which step refused the archive.
        if (!archive)
            return archive.error();
        MemoryTarget target;
        // On failure whatever the target had received is dropped with it; callers see the error
        // alone, never partial content.
        if (auto ok = zip::decode_entry(*archive, archive->entries().at(0), target, inflate); !ok)
            return ok.error();
        return target.content;
    }

    // One codec to run a test with. `inflate` matters to the deflate cases, which appear once per
    // backend; `label` ends up in the failure trace.
    struct MethodCase {
        char const* label;
        Method method;
        zip::InflateBackend inflate { zip::InflateBackend::fast };
    };

    std::vector<MethodCase> method_cases()
    {
        std::vector<MethodCase> cases {
            { "stored", Method::stored },
            { "deflate (zlib)", Method::deflate, zip::InflateBackend::zlib },
            { "deflate64", Method::deflate64 },
            { "bzip2", Method::bzip2 },
            { "lzma", Method::lzma },
            { "zstd", Method::zstd },
            { "xz", Method::xz },
        };
        // The fast backend is added only where it is available, so the list has seven or eight
        // cases. The zlib case is always there, which keeps deflate covered either way.
        if (zip::fast_inflate_available())
            cases.push_back({ "deflate (fast)", Method::deflate, zip::InflateBackend::fast });
        return cases;
    }

    TEST(Decoding, every_method_restores_the_content_exactly)
    {
        // The long run is 200000 + 1 + 70000 = 270001 bytes with a single different byte inside. A
        // decoder that gets a repeat length wrong by one shifts the "b" or changes the total, and
        // the comparison fails.
        std::vector<std::pair<char const*, std::string>> const contents {
            { "empty", "" },
            { "one byte", "x" },
            { "text over several buffers", testing::sample_text(3 << 20) },
            { "incompressible", testing::noise(300000) },
            { "long run", std::string(200000, 'a') + "b" + std::string(70000, 'a') },
        };
        for (auto const& method : method_cases()) {
            for (auto const& [label, content] : contents) {
                SCOPED_TRACE(std::string(method.label) + ", " + label);
                auto decoded = round_trip(content, { .method = method.method }, method.inflate);
                // ASSERT_TRUE leaves the test on failure, so `*decoded` below is not read from a
                // Result that holds an error.
                ASSERT_TRUE(decoded) << decoded.error().message;
                // Comparing inside EXPECT_TRUE reports just true or false; EXPECT_EQ would print
                // both strings, up to 3 MiB each, on a mismatch.
                EXPECT_TRUE(*decoded == content);
            }
        }
    }

    TEST(Decoding, descriptors_and_zip64_fields_do_not_change_the_content)
    {
        std::string const content = testing::sample_text(100000);
        for (auto const& method : method_cases()) {
            // A data descriptor moves the CRC and sizes behind the data, and zip64 moves sizes
            // into an extra field. The reader therefore has to find the same numbers in different
            // places, for each of the four combinations per method.
            for (auto descriptor : { Descriptor::none, Descriptor::after_data }) {
                for (auto zip64 : { Zip64::as_needed, Zip64::always }) {
                    SCOPED_TRACE(std::string(method.label) + (descriptor == Descriptor::none ? "" : ", descriptor")
                        + (zip64 == Zip64::always ? ", zip64" : ""));
                    auto decoded = round_trip(
                        content, { .method = method.method, .descriptor = descriptor, .zip64 = zip64 }, method.inflate);
                    ASSERT_TRUE(decoded) << decoded.error().message;
                    EXPECT_TRUE(*decoded == content);
                }
            }
        }
    }

    TEST(Decoding, lzma_reads_streams_with_and_without_the_end_marker)
    {
        std::string const content = testing::sample_text(200000);
        // With the marker the LZMA stream says itself where it ends; without it only the entry's
        // declared uncompressed size tells the decoder when to stop. Both have to yield the same
        // 200000 bytes.
        for (auto marker : { LzmaEndMarker::written, LzmaEndMarker::omitted }) {
            auto decoded = round_trip(content, { .method = Method::lzma, .lzma_end_marker = marker });
            ASSERT_TRUE(decoded) << decoded.error().message;
            EXPECT_TRUE(*decoded == content);
        }
    }

    TEST(Decoding, concatenated_frames_and_streams_are_one_content)
    {
        std::string const first = testing::sample_text(5000);
        std::string const second = "and the rest";
        for (Method method : { Method::zstd, Method::xz }) {
            // Each part is compressed on its own, so the joined data holds two complete frames or
            // streams. A decoder that stops at the first end would deliver 5000 of the 5012 bytes.
            auto data = compress(method, as_bytes(first));
            auto more = compress(method, as_bytes(second));
            data.insert(data.end(), more.begin(), more.end());
            ZipWriter writer;
            // Stored bytes labelled with the codec's method id carry the hand-made stream.
            std::string const whole = first + second;
            // The CRC and uncompressed size describe the decoded text, not the compressed bytes
            // passed in as content, because the decoder checks what it produces against them.
            writer.add_file("a", std::span<std::uint8_t const>(data),
                { .method = Method::stored,
                    .crc = zip::crc32(0, as_bytes(whole)),
                    .uncompressed_size = whole.size(),
                    .method_id = static_cast<std::uint16_t>(method) });
            auto bytes = writer.finish_to_bytes();
            auto archive = zip::ZipArchive::open(bytes);
            ASSERT_TRUE(archive);
            MemoryTarget target;
            auto ok = zip::decode_entry(*archive, archive->entries().at(0), target);
            ASSERT_TRUE(ok) << ok.error().message;
            EXPECT_EQ(target.content, whole);
        }
    }

    // An entry spoiled in one way. An empty `expected` means that the exact message is left open
    // and only its opening, which names the entry, is checked.
    struct DamageCase {
        char const* label;
        EntryOptions options;
        std::string expected;
    };

    TEST(Decoding, damaged_entries_fail_with_a_description_naming_the_entry)
    {
        std::string const content = testing::sample_text(300000);
        std::vector<DamageCase> cases;
        for (auto const& method : method_cases()) {
            // The data itself is intact here, so it decodes to its full length and only the final
            // checksum comparison can fail.
            cases.push_back({ "wrong CRC", { .method = method.method, .crc = 0xDEADBEEF },
                "damaged entry \"Kit/a.wav\": CRC-32 mismatch" });
            // The decoder has to stop once output passes 1000 bytes, rather than deliver all
            // 300000 and complain about the checksum.
            cases.push_back({ "declared size too small", { .method = method.method, .uncompressed_size = 1000 },
                "damaged entry \"Kit/a.wav\": more data than its declared size of 1000 bytes" });
            // The expected text has 300000 and 300001 written out, so it must change along with
            // the size of `content` above.
            cases.push_back(
                { "declared size too large", { .method = method.method, .uncompressed_size = content.size() + 1 },
                    "damaged entry \"Kit/a.wav\": 300000 bytes of data where 300001 were declared" });
            // Stored data has no stream structure that could break off, so cutting it shows up as
            // a length mismatch instead; a separate test covers that.
            if (method.method != Method::stored)
                cases.push_back({ "truncated data", { .method = method.method, .truncate = 200 }, "" });
        }
        for (auto& c : cases) {
            SCOPED_TRACE(std::string(c.label) + " with method " + std::to_string(int(c.options.method)));
            auto decoded = round_trip(content, c.options);
            ASSERT_FALSE(decoded) << "damage went unnoticed";
            if (!c.expected.empty())
                EXPECT_EQ(decoded.error().message, c.expected);
            else
                EXPECT_TRUE(decoded.error().message.starts_with("damaged entry \"Kit/a.wav\": "))
                    << decoded.error().message;
        }
    }

    TEST(Decoding, an_entry_declaring_the_largest_size_ends_with_an_error_for_every_method)
    {
        // Regression: a declared size of 2^64-1 wrapped the output buffer's size to
        // zero, and decoders that were handed no room spun forever.
        std::string const content = testing::noise(1000);
        for (auto const& method : method_cases()) {
            SCOPED_TRACE(method.label);
            // No output can reach the declared size, so the decoder has to stop where the
            // compressed stream ends and report the 1000 bytes it really produced.
            auto decoded = round_trip(content,
                { .method = method.method, .uncompressed_size = std::numeric_limits<std::uint64_t>::max() },
                method.inflate);
            ASSERT_FALSE(decoded);
            EXPECT_EQ(decoded.error().message,
                "damaged entry \"Kit/a.wav\": 1000 bytes of data where 18446744073709551615 were declared");
        }
    }

    TEST(Decoding, truncation_is_reported_as_data_ending_too_early)
    {
        std::string const content = testing::sample_text(300000);
        for (auto const& method : method_cases()) {
            // A stored entry that is too short fails with the "bytes of data where ... were
            // declared" message instead, as the next test shows.
            if (method.method == Method::stored)
                continue;
            SCOPED_TRACE(method.label);
            // Cutting the stream in half leaves a valid prefix, so every decoder runs dry rather than seeing garbage.
            auto whole = compress(method.method, as_bytes(content));
            auto decoded
                = round_trip(content, { .method = method.method, .truncate = whole.size() / 2 }, method.inflate);
            ASSERT_FALSE(decoded);
            EXPECT_EQ(decoded.error().message, "damaged entry \"Kit/a.wav\": compressed data ends too early");
        }
    }

    TEST(Decoding, a_short_stored_entry_is_damaged_not_silently_short)
    {
        // The compressed size says 100 bytes, the content claims 200: the reader must not pad or stop quietly.
        auto decoded = round_trip(std::string(100, 'z'), { .method = Method::stored, .uncompressed_size = 200 });
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().message, "damaged entry \"Kit/a.wav\": 100 bytes of data where 200 were declared");
    }

    TEST(Decoding, entries_that_cannot_be_opened_say_why)
    {
        struct Case {
            char const* label;
            EntryOptions options;
            std::string expected;
        };
        // Encryption is reported ahead of the method: the AES case carries method id 99 and yet
        // must fail as encrypted, not as unsupported method 99. The last two cases have no
        // encryption flag, so they get as far as the method check.
        std::vector<Case> const cases {
            { "traditional encryption", { .extra_flags = 0x1 },
                "cannot open entry \"Kit/a.wav\": it is encrypted and no password was given" },
            { "AES encryption",
                { .method_id = 99, .extra_flags = 0x1, .central_extra = { 0x01, 0x99, 7, 0, 2, 0, 'A', 'E', 3, 8, 0 } },
                "cannot open entry \"Kit/a.wav\": it is encrypted and no password was given" },
            { "unknown method", { .method_id = 77 }, "unsupported compression method 77 in entry \"Kit/a.wav\"" },
            { "PPMd", { .method_id = 98 }, "unsupported compression method 98 in entry \"Kit/a.wav\"" },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.label);
            auto decoded = round_trip("content", c.options);
            ASSERT_FALSE(decoded);
            EXPECT_EQ(decoded.error().message, c.expected);
        }
    }

    TEST(Decoding, data_labelled_with_the_wrong_method_is_damaged)
    {
        std::string const content = testing::sample_text(50000);
        // The first method of each pair is the one that really writes the data, the second the one
        // the entry claims. Each decoder rejects foreign bytes in its own words, so only the start
        // of the message is compared.
        std::vector<std::pair<Method, Method>> const swaps {
            { Method::deflate, Method::bzip2 },
            { Method::bzip2, Method::deflate },
            { Method::zstd, Method::xz },
            { Method::xz, Method::lzma },
            { Method::stored, Method::zstd },
            { Method::stored, Method::deflate64 },
        };
        for (auto [real, label] : swaps) {
            SCOPED_TRACE(std::to_string(int(real)) + " labelled " + std::to_string(int(label)));
            auto decoded = round_trip(content, { .method = real, .method_id = static_cast<std::uint16_t>(label) });
            ASSERT_FALSE(decoded);
            EXPECT_TRUE(decoded.error().message.starts_with("damaged entry \"Kit/a.wav\": "))
                << decoded.error().message;
        }
    }

    // Runs `check` in a child process whose address space is capped, so a
    // decoder that reserves what a forged header asks for fails there instead
    // of taking the test machine's memory.
    bool passes_under_address_limit(std::function<bool()> const& check)
    {
        pid_t const child = ::fork();
        // A failed fork counts as a failed check, so a test cannot pass without the check having
        // run.
        if (child < 0)
            return false;
        if (child == 0) {
            // Both the soft and the hard limit are 512 MiB, and they bind only the child; the test
            // process keeps its own limits.
            rlimit const limit { 512u << 20, 512u << 20 };
            ::setrlimit(RLIMIT_AS, &limit);
            ::_exit(check() ? 0 : 1);
        }
        int status = 0;
        // Only an ordinary exit with code 0 counts. A child that is killed by a signal, or aborts
        // on an uncaught exception, yields false. Nothing else crosses back: changes the check
        // makes to captured variables, and gtest expectations inside it, stay in the child, so the
        // check must put its whole verdict into the returned bool.
        return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    TEST(Decoding, a_forged_lzma_dictionary_size_does_not_reserve_gigabytes)
    {
        // Regression: liblzma reserved whatever dictionary the properties named, so
        // a few bytes of archive could demand 4 GiB.
        std::string const content = "small content";
        auto data = compress(Method::lzma, as_bytes(content));
        // Version and length take two bytes each and the lc/lp/pb byte one, which puts the
        // dictionary size at bytes 5 to 8. Four 0xFF bytes make it 4294967295, one byte short of 4
        // GiB and far above the child's limit.
        std::fill(data.begin() + 5, data.begin() + 9, 0xFF); // dictionary size after version, length, lc/lp/pb
        ZipWriter writer;
        writer.add_file("a", std::span<std::uint8_t const>(data),
            { .method = Method::stored,
                .crc = zip::crc32(0, as_bytes(content)),
                .uncompressed_size = content.size(),
                .method_id = 14,
                .extra_flags = 0x2 });
        auto const bytes = writer.finish_to_bytes();

        // The forged size must not stop the entry from decoding: the check demands success and the
        // exact content, not merely a clean refusal. This differs from the XZ test below, where a
        // dictionary that large is an error.
        EXPECT_TRUE(passes_under_address_limit([&] {
            auto archive = zip::ZipArchive::open(bytes);
            MemoryTarget target;
            // The order matters, since `*archive` may be read only once `archive` has been found
            // to hold a value.
            return archive && zip::decode_entry(*archive, archive->entries().at(0), target).has_value()
                && target.content == content;
        })) << "decoding failed under a 512 MiB address limit";
    }

    // An XZ stream of `content` whose LZMA2 dictionary byte says `dictionary`
    // (size (2 | b & 1) << (b / 2 + 11)), with the block header's CRC-32 redone.
    std::vector<std::uint8_t> xz_with_dictionary(std::string const& content, std::uint8_t dictionary)
    {
        auto data = compress(Method::xz, as_bytes(content));
        constexpr std::size_t block = 12; // after the stream header
        // The first header byte stores the size in units of four, less one, and the size includes
        // the trailing CRC-32. A byte of 2 thus means a header of 12 bytes, 8 of them covered by
        // the checksum.
        std::size_t const header_size = (data.at(block) + 1u) * 4u;
        std::uint8_t const flags = data.at(block + 1);
        std::size_t at = block + 2;
        // Sizes are stored seven bits per byte, with the high bit set while more bytes follow. For
        // 0x80 0x01 the loop reads both bytes and leaves `at` just past the second.
        auto skip_number = [&] {
            while (data.at(at++) & 0x80) { }
        };
        // The two sizes are optional and come in this order, each announced by its own flag bit.
        // Missing one would leave `at` short of the filter entry, and the wrong byte would be
        // patched.
        if (flags & 0x40)
            skip_number(); // compressed size
        if (flags & 0x80)
            skip_number(); // uncompressed size
        // The low two bits hold the number of filters less one. Together with the next two checks
        // this confirms that `at` stands on a lone LZMA2 filter, whose single property byte, two
        // further on, is the dictionary size.
        EXPECT_EQ(flags & 0x3, 0) << "one filter";
        EXPECT_EQ(data.at(at), 0x21) << "LZMA2";
        EXPECT_EQ(data.at(at + 1), 1) << "one property byte";
        data.at(at + 2) = dictionary;
        // Without a fresh checksum, stored low byte first in the last four bytes of the header,
        // the header would count as corrupt and the dictionary size would never be what is judged.
        std::uint32_t const crc = zip::crc32(0, std::span(data).subspan(block, header_size - 4));
        for (int i = 0; i < 4; ++i)
            data.at(block + header_size - 4 + i) = static_cast<std::uint8_t>(crc >> (8 * i));
        return data;
    }

    TEST(Decoding, an_xz_dictionary_beyond_what_the_content_needs_is_refused_before_it_is_reserved)
    {
        struct Case {
            char const* label;
            std::uint8_t dictionary;
            std::string expected; // empty: decodes
        };
        // By the formula above, 28 gives 2 << (14 + 11), which is 64 MiB, and 40 gives 2 << (20 +
        // 11), which is 4 GiB. The first must be accepted although the content has only 13 bytes,
        // so that ordinary files made with a strong preset still open.
        std::vector<Case> const cases {
            { "64 MiB, the strongest preset's, for small content", 28, "" },
            { "4 GiB for small content", 40,
                "damaged entry \"a\": XZ data asks for a dictionary larger than its content needs" },
            { "1 GiB for small content", 37,
                "damaged entry \"a\": XZ data asks for a dictionary larger than its content needs" },
        };
        std::string const content = "small content";
        for (auto const& c : cases) {
            SCOPED_TRACE(c.label);
            ZipWriter writer;
            // The patched vector is a temporary that lives only until the end of this statement,
            // so add_file() must be finished with the span by then.
            writer.add_file("a", std::span<std::uint8_t const>(xz_with_dictionary(content, c.dictionary)),
                { .method = Method::stored,
                    .crc = zip::crc32(0, as_bytes(content)),
                    .uncompressed_size = content.size(),
                    .method_id = 95 });
            auto const bytes = writer.finish_to_bytes();
            EXPECT_TRUE(passes_under_address_limit([&] {
                auto archive = zip::ZipArchive::open(bytes);
                MemoryTarget target;
                auto decoded = zip::decode_entry(*archive, archive->entries().at(0), target);
                if (c.expected.empty())
                    return decoded && target.content == content;
                // The message has to be compared inside the child. A decoder that tried the
                // reservation and failed for lack of memory would not give this text, so an error
                // of any other kind fails the test.
                return !decoded && decoded.error().message == c.expected;
            }));
        }
    }

    // The XZ stream's own check is left to the entry's CRC-32, which covers the
    // same content: a wrong check alone no longer fails the entry, and damage
    // the check would have caught is still caught by the CRC-32.
    TEST(Decoding, an_xz_entry_is_judged_by_its_crc_32_not_by_the_stream_check)
    {
        std::string const content = testing::sample_text(100000);
        auto data = compress(Method::xz, as_bytes(content));
        // The CRC-64 sits right before the index, whose size the footer gives.
        std::size_t const footer = data.size() - 12;
        std::uint32_t const backward_size = data.at(footer + 4) | data.at(footer + 5) << 8 | data.at(footer + 6) << 16
            | static_cast<std::uint32_t>(data.at(footer + 7)) << 24;
        // The step back of 8 bytes below is right only for a CRC-64, so a different check type
        // must stop the test here.
        ASSERT_EQ(data.at(footer + 9), 0x04) << "CRC-64 check";
        // The footer stores the index size in units of four, less one. A stored 2 means an index
        // of 12 bytes, so the check starts 12 + 8 = 20 bytes before the footer, and its first byte
        // is inverted.
        data.at(footer - (backward_size + 1) * 4 - 8) ^= 0xFF;

        struct Case {
            char const* label;
            std::uint32_t crc;
            std::string expected; // empty: decodes
        };
        // Both cases use the stream with the spoiled check. The first shows that this alone is
        // tolerated, the second that the entry's own CRC-32 is still compared.
        std::vector<Case> const cases {
            { "right CRC-32", zip::crc32(0, as_bytes(content)), "" },
            { "wrong CRC-32", 0xDEADBEEF, "damaged entry \"a\": CRC-32 mismatch" },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.label);
            ZipWriter writer;
            writer.add_file("a", std::span<std::uint8_t const>(data),
                { .method = Method::stored, .crc = c.crc, .uncompressed_size = content.size(), .method_id = 95 });
            auto const bytes = writer.finish_to_bytes();
            auto archive = zip::ZipArchive::open(bytes);
            ASSERT_TRUE(archive);
            MemoryTarget target;
            auto decoded = zip::decode_entry(*archive, archive->entries().at(0), target);
            if (c.expected.empty()) {
                ASSERT_TRUE(decoded) << decoded.error().message;
                EXPECT_TRUE(target.content == content);
            } else {
                ASSERT_FALSE(decoded);
                EXPECT_EQ(decoded.error().message, c.expected);
            }
        }
    }

}
}
