#include "lib/zip/crc32.hpp"
#include "lib/zip/entry_writer.hpp"
#include "lib/zip/zip_archive.hpp"
#include "support.hpp"
#include "zip_writer.hpp"

#include <gtest/gtest.h>

// Large entries are written by a second thread while the decoder fills the
// next buffer. These cases hold the content, the checks and the failures of
// that path to what the single-threaded path gives.

namespace orvane {
namespace {

    using namespace zip_writer;
    using testing::MemoryTarget;

    constexpr Method every_method[]
        = { Method::stored, Method::deflate, Method::deflate64, Method::bzip2, Method::lzma, Method::zstd, Method::xz };

    // Past the size from which writes go to the second thread, and not a
    // multiple of any buffer size.
    constexpr std::size_t large = (5 << 20) + 12345;

    std::span<std::uint8_t const> as_bytes(std::string const& text)
    {
        return { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() };
    }

    // One method's compressed form of a content, made once and labelled as
    // each case needs (compressing megabytes again per case would be slow).
    class Compressed {
    public:
        Compressed(Method method, std::string const& content)
            : m_method(method)
            , m_data(method == Method::stored ? std::vector<std::uint8_t>(content.begin(), content.end())
                                              : compress(method, as_bytes(content)))
            , m_crc(zip::crc32(0, as_bytes(content)))
            , m_size(content.size())
        {
        }

        void add_to(ZipWriter& writer, std::string const& name, EntryOptions options = {}) const
        {
            options.method = Method::stored;
            options.method_id = static_cast<std::uint16_t>(m_method);
            options.crc = options.crc.value_or(m_crc);
            options.uncompressed_size = options.uncompressed_size.value_or(m_size);
            // The LZMA data carries its end marker, and the flags say so.
            if (m_method == Method::lzma)
                options.extra_flags |= 0x2;
            writer.add_file(name, std::span<std::uint8_t const>(m_data), options);
        }

    private:
        Method m_method;
        std::vector<std::uint8_t> m_data;
        std::uint32_t m_crc;
        std::uint64_t m_size;
    };

    // Takes bytes until `limit`, then refuses like a full disk.
    class FillingTarget final : public zip::ByteTarget {
    public:
        explicit FillingTarget(std::size_t limit)
            : m_limit(limit)
        {
        }
        Result<void> put(std::span<std::uint8_t const> bytes) override
        {
            if (m_taken + bytes.size() > m_limit)
                return Error { "No space left on device" };
            m_taken += bytes.size();
            return {};
        }

    private:
        std::size_t m_limit;
        std::size_t m_taken { 0 };
    };

    struct Case {
        char const* label;
        EntryOptions options;
        std::size_t target_limit;
        std::string expected; // empty: the entry decodes intact
    };

    TEST(LargeEntry, content_damage_and_a_refusing_target_come_out_as_on_one_thread)
    {
        std::string const big = testing::sample_text(large);
        std::string const small = testing::sample_text(70000);
        std::vector<Case> const cases {
            { "intact", {}, large, "" },
            { "wrong CRC", { .crc = 0xDEADBEEF }, large, "damaged entry \"Kit/a.wav\": CRC-32 mismatch" },
            { "declared size too small", { .uncompressed_size = large - 300000 }, large,
                "damaged entry \"Kit/a.wav\": more data than its declared size of 4955225 bytes" },
            { "declared size too large", { .uncompressed_size = large + 1 }, large,
                "damaged entry \"Kit/a.wav\": 5255225 bytes of data where 5255226 were declared" },
            { "the disk fills up halfway", {}, large / 2, "No space left on device" },
        };
        for (Method method : every_method) {
            Compressed const compressed(method, big);
            Compressed const compressed_small(method, small);
            for (auto const& c : cases) {
                SCOPED_TRACE(std::string(c.label) + " with method " + std::to_string(static_cast<int>(method)));
                ZipWriter writer;
                compressed.add_to(writer, "Kit/a.wav", c.options);
                compressed_small.add_to(writer, "Kit/small.wav");
                compressed.add_to(writer, "Kit/b.wav");
                auto const bytes = writer.finish_to_bytes();
                auto archive = zip::ZipArchive::open(bytes);
                ASSERT_TRUE(archive);
                zip::OutputBuffers buffers;

                MemoryTarget memory;
                FillingTarget filling(c.target_limit);
                zip::ByteTarget& target = c.target_limit < large ? static_cast<zip::ByteTarget&>(filling) : memory;
                auto first = zip::decode_entry(*archive, archive->entries().at(0), target, buffers);
                if (c.expected.empty()) {
                    ASSERT_TRUE(first) << first.error().message;
                    EXPECT_TRUE(memory.content == big);
                } else {
                    ASSERT_FALSE(first);
                    EXPECT_EQ(first.error().message, c.expected);
                }

                // The same buffers serve the next entries as if nothing had happened.
                for (std::size_t i : { 1, 2 }) {
                    MemoryTarget next;
                    auto ok = zip::decode_entry(*archive, archive->entries().at(i), next, buffers);
                    ASSERT_TRUE(ok) << ok.error().message;
                    EXPECT_TRUE(next.content == (i == 1 ? small : big));
                }
            }
        }
    }

}
}
