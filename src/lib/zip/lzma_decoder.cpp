#include "common/handle.hpp"
#include "lib/zip/byte_reader.hpp"
#include "lib/zip/decoder.hpp"

#include <lzma.h>

#include <algorithm>
#include <cstdlib>

namespace orvane::zip {

namespace {

    // The largest dictionary the format's common encoders offer.
    constexpr std::uint64_t max_dictionary = 1536ull << 20;
    // The dictionary of the strongest preset, which honest encoders use even
    // for small content; an XZ stream may always ask for this much.
    constexpr std::uint64_t preset_dictionary = 64ull << 20;
    // The decoder's own state beside the dictionary (a few hundred KiB at most).
    constexpr std::uint64_t decoder_state = 4ull << 20;

    void release_lzma(lzma_stream* stream)
    {
        lzma_end(stream);
        delete stream;
    }
    using LzmaStream = Handle<lzma_stream*, release_lzma>;

    // Both methods run through liblzma; they differ only in how the stream is set up.
    Result<void> run(lzma_stream& stream, std::span<std::uint8_t const> input, EntryOutput& out, char const* what)
    {
        stream.next_in = input.data();
        stream.avail_in = input.size();
        ProgressGuard guard;
        for (;;) {
            auto space = out.space();
            stream.next_out = space.data();
            stream.avail_out = space.size();
            std::size_t const offered = stream.avail_in;
            lzma_ret const rc = lzma_code(&stream, LZMA_FINISH);
            if (std::size_t produced = space.size() - stream.avail_out; produced > 0) {
                TRY(out.commit(produced));
            }
            if (rc == LZMA_STREAM_END)
                return {};
            if (rc == LZMA_MEM_ERROR)
                return Error { "out of memory" };
            if (rc == LZMA_MEMLIMIT_ERROR)
                return out.damaged(std::string(what) + " data asks for a dictionary larger than its content needs");
            if (rc == LZMA_BUF_ERROR)
                return out.damaged("compressed data ends too early");
            if (rc != LZMA_OK)
                return out.damaged(std::string("invalid ") + what + " data");
            if (guard.stalled(offered - stream.avail_in, space.size() - stream.avail_out))
                return out.damaged(no_progress);
        }
    }

    class LzmaDecoder final : public Decoder {
    public:
        explicit LzmaDecoder(LzmaEnd end)
            : m_end(end)
        {
        }

        // ZIP puts a small header before the raw LZMA1 stream: the encoder's
        // version (2 bytes), the properties' length (2 bytes) and the properties.
        Result<void> decode(std::span<std::uint8_t const> input, EntryOutput& out) override
        {
            ByteReader header(input);
            header.skip(2);
            std::uint16_t const properties_size = header.u16();
            auto const properties = header.bytes(properties_size);
            if (header.failed() || properties_size != 5)
                return out.damaged("invalid LZMA properties header");

            lzma_filter filter { LZMA_FILTER_LZMA1, nullptr };
            if (lzma_properties_decode(&filter, nullptr, properties.data(), properties.size()) != LZMA_OK)
                return out.damaged("invalid LZMA properties");
            // The extended id shares the properties and adds control over the end marker.
            filter.id = LZMA_FILTER_LZMA1EXT;
            auto* options = static_cast<lzma_options_lzma*>(filter.options);
            // liblzma reserves the whole dictionary up front. The content never
            // reaches further back than its own length, so a dictionary beyond the
            // declared size is waste, and a forged header could ask for 4 GiB.
            std::uint64_t const needed
                = std::clamp<std::uint64_t>(out.declared_size(), LZMA_DICT_SIZE_MIN, max_dictionary);
            options->dict_size = static_cast<std::uint32_t>(std::min<std::uint64_t>(options->dict_size, needed));
            // With the marker flag the stream must end with the marker; without
            // it the declared size ends it, and a marker right there is tolerated.
            // The properties decoder leaves the extended fields unset.
            if (m_end == LzmaEnd::marker) {
                lzma_set_ext_size(*options, UINT64_MAX);
                options->ext_flags = 0;
            } else {
                lzma_set_ext_size(*options, out.declared_size());
                options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
            }
            lzma_filter filters[] = { filter, { LZMA_VLI_UNKNOWN, nullptr } };
            LzmaStream stream(new lzma_stream {});
            lzma_ret const rc = lzma_raw_decoder(stream.get(), filters);
            std::free(options);
            if (rc == LZMA_MEM_ERROR)
                return Error { "out of memory" };
            if (rc != LZMA_OK)
                return out.damaged("invalid LZMA properties");
            return run(*stream.get(), input.subspan(header.position()), out, "LZMA");
        }

    private:
        LzmaEnd m_end;
    };

    class XzDecoder final : public Decoder {
    public:
        Result<void> decode(std::span<std::uint8_t const> input, EntryOutput& out) override
        {
            LzmaStream stream(new lzma_stream {});
            // The XZ headers fix the dictionary, so unlike LZMA it cannot be
            // shrunk; a memory limit refuses one that the declared content
            // cannot need, before liblzma reserves it.
            std::uint64_t const limit
                = std::clamp<std::uint64_t>(out.declared_size(), preset_dictionary, max_dictionary) + decoder_state;
            // Concatenated streams are one content, as the format allows. The
            // stream's own check (CRC-64 by default) is skipped: the entry's
            // CRC-32 covers the same content and is verified anyway, and
            // liblzma's check costs more than ours.
            lzma_ret const rc = lzma_stream_decoder(stream.get(), limit, LZMA_CONCATENATED | LZMA_IGNORE_CHECK);
            if (rc != LZMA_OK)
                return Error { "out of memory" };
            return run(*stream.get(), input, out, "XZ");
        }
    };

}

std::unique_ptr<Decoder> make_lzma_decoder(LzmaEnd end) { return std::make_unique<LzmaDecoder>(end); }
std::unique_ptr<Decoder> make_xz_decoder() { return std::make_unique<XzDecoder>(); }

}
