#include "lib/zip/bzip2_block_decoding.hpp"
#include "lib/zip/bzip2_blocks.hpp"
#include "lib/zip/crc32.hpp"
#include "lib/zip/decoder.hpp"
#include "lib/zip/extract_zip.hpp"
#include "support.hpp"
#include "zip_writer.hpp"

#include <gtest/gtest.h>
#include <limits>

// A BZIP2 entry's blocks are found by their magics and decoded on several
// threads. Whatever the stream holds, the outcome must be the sequential
// decoder's: the same bytes, or the same failure after the same bytes.

namespace orvane {
namespace {

    using namespace zip_writer;
    using testing::MemoryTarget;
    using Bytes = std::vector<std::uint8_t>;

    std::span<std::uint8_t const> as_bytes(std::string const& text)
    {
        return { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() };
    }

    // Level 1 cuts a block every 100 kB of content, so a few hundred kB make
    // many blocks.
    Bytes bzip2(std::string const& content, int level = 1)
    {
        return compress(Method::bzip2, as_bytes(content), { .method = Method::bzip2, .level = level });
    }

    struct Outcome {
        Result<void> result;
        std::string written;
    };

    // Decodes `stream` as the data of an entry declaring `declared` bytes with
    // the CRC-32 of `content`.
    Outcome decode(Bytes const& stream, zip::Bzip2Decoding how, std::string const& content,
        std::optional<std::uint64_t> declared = std::nullopt)
    {
        MemoryTarget target;
        zip::OutputBuffers buffers;
        zip::EntryOutput out(target, "Kit/a.wav", declared.value_or(content.size()), buffers);
        // More cores than the machine may have, so block helpers run here too.
        zip::CoreBudget cores(4);
        Result<void> result = zip::make_bzip2_decoder(how, &cores)->decode(stream, out);
        if (result)
            result = out.finish(zip::crc32(0, as_bytes(content)));
        return { std::move(result), std::move(target.content) };
    }

    std::string text_of(Result<void> const& result) { return result ? "success" : result.error().message; }

    // Runs the block decoders alone: how they fared, and what they handed on.
    std::pair<zip::BlockDecoding, std::string> decode_blocks(Bytes const& stream, std::uint64_t declared)
    {
        MemoryTarget target;
        zip::OutputBuffers buffers;
        zip::EntryOutput out(target, "Kit/a.wav", declared, buffers);
        zip::CoreBudget cores(4);
        auto outcome = zip::decode_bzip2_blocks(stream, out, cores);
        EXPECT_TRUE(outcome) << outcome.error().message;
        // Sends what is still buffered; the CRC is not what is asked here.
        (void)out.finish(0);
        return { outcome ? *outcome : zip::BlockDecoding::doubtful, std::move(target.content) };
    }

    std::vector<zip::Bzip2Marker> markers_of(Bytes const& stream)
    {
        std::vector<zip::Bzip2Marker> markers;
        auto scanner = zip::Bzip2Scanner::create(stream);
        EXPECT_TRUE(scanner);
        if (!scanner)
            return markers;
        while (auto marker = scanner->next())
            markers.push_back(*marker);
        return markers;
    }

    // Content whose every block carries the block magic inside its data. A
    // block's map of the byte values it uses follows its header at a fixed
    // bit: first a word saying which sixteen-value ranges are used, then one
    // word per used range. Using only values from the first three ranges, so
    // chosen that their words read 0x3141 0x5926 0x5359, writes the magic
    // right after the range word. No value repeats, so the run-length stage
    // adds no values of its own.
    std::string content_carrying_the_magic(std::size_t size)
    {
        std::vector<char> values;
        std::uint16_t const words[] = { 0x3141, 0x5926, 0x5359 };
        for (unsigned range = 0; range < 3; ++range) {
            for (unsigned bit = 0; bit < 16; ++bit) {
                if (words[range] & (0x8000 >> bit))
                    values.push_back(static_cast<char>(range * 16 + bit));
            }
        }
        std::string content;
        std::uint32_t state = 99;
        while (content.size() < size) {
            state = state * 1103515245 + 12345;
            char const value = values[(state >> 16) % values.size()];
            if (content.empty() || content.back() != value)
                content.push_back(value);
        }
        return content;
    }

    TEST(Bzip2Blocks, the_scanner_finds_each_block_and_the_end_in_order)
    {
        std::string const content = testing::sample_text(1 << 20);
        Bytes const stream = bzip2(content);
        auto const markers = markers_of(stream);
        ASSERT_GE(markers.size(), 9u);
        EXPECT_EQ(markers.front().bit, zip::bzip2_header_bits);
        for (std::size_t i = 0; i + 1 < markers.size(); ++i) {
            EXPECT_EQ(markers[i].kind, zip::Bzip2Marker::Kind::block);
            EXPECT_GT(markers[i + 1].bit, markers[i].bit + zip::bzip2_block_header_bits);
        }
        EXPECT_EQ(markers.back().kind, zip::Bzip2Marker::Kind::end);
        // The end magic and the combined CRC close the stream within its last byte.
        EXPECT_EQ((markers.back().bit + zip::bzip2_block_header_bits + 7) / 8, stream.size());
    }

    TEST(Bzip2Blocks, each_block_wrapped_as_a_stream_of_its_own_decodes_to_its_share_of_the_content)
    {
        // Blocks start at every bit offset within a byte over enough blocks;
        // each wrap shifts the block to the alignment libbz2 expects.
        std::string const content = testing::sample_text(3 << 20);
        Bytes const stream = bzip2(content);
        auto const markers = markers_of(stream);
        ASSERT_GE(markers.size(), 20u);
        std::string joined;
        for (std::size_t i = 0; i + 1 < markers.size(); ++i) {
            auto const crc = zip::bzip2_bits32(stream, markers[i].bit + zip::bzip2_magic_bits);
            ASSERT_TRUE(crc);
            Bytes const one
                = zip::wrap_bzip2_block(stream, std::span(stream).first(4), markers[i].bit, markers[i + 1].bit, *crc);
            MemoryTarget target;
            zip::OutputBuffers buffers;
            zip::EntryOutput out(target, "piece", std::numeric_limits<std::uint64_t>::max(), buffers);
            auto ok = zip::make_bzip2_decoder(zip::Bzip2Decoding::sequential, nullptr)->decode(one, out);
            ASSERT_TRUE(ok) << "block " << i << ": " << ok.error().message;
            // Sends what is still buffered; the size and CRC are not what is asked here.
            (void)out.finish(0);
            joined += target.content;
        }
        EXPECT_TRUE(joined == content);
    }

    TEST(Bzip2Blocks, multi_block_entries_decode_by_blocks_to_the_same_bytes)
    {
        struct Case {
            char const* label;
            std::string content;
            int level;
        };
        std::string runs;
        // Runs of one value shrink to a fifth before the block is cut, so a
        // level 9 block of them holds some 40 MB: more than a piece keeps
        // before it waits for its turn.
        for (int part = 0; part < 3; ++part)
            runs += std::string(std::size_t { 20 } << 20, static_cast<char>(part)) + testing::sample_text(200000);
        std::vector<Case> const cases {
            { "text, level 1", testing::sample_text(2 << 20), 1 },
            { "noise, level 2", testing::noise(700000), 2 },
            { "text, level 9", testing::sample_text(5 << 20), 9 },
            { "long runs, level 9", runs, 9 },
            { "two blocks", testing::sample_text(150000), 1 },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.label);
            Bytes const stream = bzip2(c.content, c.level);
            auto const [how, handed] = decode_blocks(stream, c.content.size());
            EXPECT_EQ(how, zip::BlockDecoding::whole);
            EXPECT_TRUE(handed == c.content);
            auto const decoded = decode(stream, zip::Bzip2Decoding::by_blocks, c.content);
            ASSERT_TRUE(decoded.result) << decoded.result.error().message;
            EXPECT_TRUE(decoded.written == c.content);
        }
    }

    TEST(Bzip2Blocks, single_blocks_and_empty_streams_are_left_to_the_sequential_decoder)
    {
        for (std::string const& content : { std::string(), testing::sample_text(50000) }) {
            Bytes const stream = bzip2(content);
            auto const [how, handed] = decode_blocks(stream, content.size());
            EXPECT_EQ(how, zip::BlockDecoding::single_block);
            EXPECT_TRUE(handed.empty());
            auto const decoded = decode(stream, zip::Bzip2Decoding::by_blocks, content);
            ASSERT_TRUE(decoded.result) << decoded.result.error().message;
            EXPECT_TRUE(decoded.written == content);
        }
    }

    TEST(Bzip2Blocks, a_magic_inside_block_data_is_doubted_and_the_entry_still_decodes_right)
    {
        std::string const content = content_carrying_the_magic(450000);
        Bytes const stream = bzip2(content);
        auto const markers = markers_of(stream);
        // Each block's map starts 105 bits in (magic, CRC, a flag, the 24-bit
        // origin pointer), and the magic follows its 16-bit range word.
        ASSERT_GE(markers.size(), 3u);
        EXPECT_EQ(markers[1].bit, markers[0].bit + 121);
        EXPECT_EQ(markers[1].kind, zip::Bzip2Marker::Kind::block);

        EXPECT_EQ(decode_blocks(stream, content.size()).first, zip::BlockDecoding::doubtful);
        auto const decoded = decode(stream, zip::Bzip2Decoding::by_blocks, content);
        ASSERT_TRUE(decoded.result) << decoded.result.error().message;
        EXPECT_TRUE(decoded.written == content);
    }

    TEST(Bzip2Blocks, damaged_and_odd_streams_end_exactly_as_with_the_sequential_decoder)
    {
        std::string const content = testing::sample_text(1 << 20);
        Bytes const stream = bzip2(content);
        auto const markers = markers_of(stream);
        ASSERT_GE(markers.size(), 9u);
        std::uint64_t const end_bit = markers.back().bit;
        auto flip_bit = [&](std::uint64_t bit) {
            Bytes damaged = stream;
            damaged[static_cast<std::size_t>(bit / 8)] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
            return damaged;
        };
        auto cut_at = [&](std::size_t size) { return Bytes(stream.begin(), stream.begin() + static_cast<long>(size)); };
        auto followed_by = [&](Bytes const& more) {
            Bytes joined = stream;
            joined.insert(joined.end(), more.begin(), more.end());
            return joined;
        };
        std::uint64_t const middle_block = markers[markers.size() / 2].bit;
        std::string const invalid = "damaged entry \"Kit/a.wav\": invalid BZIP2 data";
        std::string const too_early = "damaged entry \"Kit/a.wav\": compressed data ends too early";

        struct Case {
            char const* label;
            Bytes stream;
            std::string expected;
            std::optional<std::uint64_t> declared {};
        };
        std::vector<Case> const cases {
            { "a flipped bit in the data of a middle block", flip_bit(middle_block + 2000), invalid },
            { "a middle block's CRC", flip_bit(middle_block + 60), invalid },
            { "a block magic made unrecognisable", flip_bit(middle_block + 5), invalid },
            { "the combined CRC", flip_bit(end_bit + 70), invalid },
            { "the end magic made unrecognisable", flip_bit(end_bit + 3), invalid },
            { "cut in the middle", cut_at(stream.size() / 2), too_early },
            { "cut inside the combined CRC", cut_at(stream.size() - 2), too_early },
            { "cut right after a block magic", cut_at(static_cast<std::size_t>(middle_block / 8 + 7)), too_early },
            { "junk after the end", followed_by(Bytes(5000, 0x5A)), "success" },
            { "a second stream after the end", followed_by(bzip2(testing::sample_text(300000))), "success" },
            { "the end magic twice", followed_by(Bytes(stream.end() - 10, stream.end())), "success" },
            { "a declared size too small", stream,
                "damaged entry \"Kit/a.wav\": more data than its declared size of 500000 bytes", 500000 },
            { "a declared size too large", stream,
                "damaged entry \"Kit/a.wav\": 1048576 bytes of data where 1048577 were declared", content.size() + 1 },
            // Regression guard: a declared 2^64-1 once left decoders without room, spinning.
            { "the largest declared size", stream,
                "damaged entry \"Kit/a.wav\": 1048576 bytes of data where 18446744073709551615 were declared",
                std::numeric_limits<std::uint64_t>::max() },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.label);
            auto const sequential = decode(c.stream, zip::Bzip2Decoding::sequential, content, c.declared);
            auto const by_blocks = decode(c.stream, zip::Bzip2Decoding::by_blocks, content, c.declared);
            EXPECT_EQ(text_of(sequential.result), c.expected);
            EXPECT_EQ(text_of(by_blocks.result), c.expected);
            if (c.declared) {
                // The entry refuses the whole batch that crosses its size, and
                // batches differ between the decoders; what went out is still
                // the content's start.
                EXPECT_TRUE(content.starts_with(by_blocks.written));
            } else {
                EXPECT_EQ(by_blocks.written.size(), sequential.written.size());
                EXPECT_TRUE(by_blocks.written == sequential.written);
            }
        }
    }

    TEST(Bzip2Blocks, several_multi_block_entries_extracted_side_by_side_are_intact)
    {
        // The pool decodes these entries at once, and their blocks share the
        // cores with helper threads that come and go.
        testing::TempFolder folder;
        ZipWriter writer;
        writer.add_folder("Kit/");
        std::vector<std::string> contents;
        for (int i = 0; i < 5; ++i) {
            contents.push_back(i % 2 ? testing::sample_text(900000 + static_cast<std::size_t>(i))
                                     : content_carrying_the_magic(400000) + testing::sample_text(500000));
            writer.add_file(
                "Kit/" + std::to_string(i) + ".wav", contents.back(), { .method = Method::bzip2, .level = 1 + i % 2 });
        }
        auto extracted = extract_zip(writer.finish_to_bytes(), folder.str(), "Kit.zip", [](auto, auto) {});
        ASSERT_TRUE(extracted) << extracted.error().message;
        for (std::size_t i = 0; i < contents.size(); ++i)
            EXPECT_TRUE(testing::read_text(folder / "Kit" / (std::to_string(i) + ".wav")) == contents[i])
                << "entry " << i;
    }

}
}
