/*
 * Maps an entry's ZIP method number to a new decoder, and holds the one for stored data, which
 * passes its input on undecoded. The other settings in the choice matter only to methods 8, 12 and
 * 14.
 */
#include "lib/zip/decoder.hpp"

namespace orvane::zip {

namespace {

    class StoredDecoder final : public Decoder {
    public:
        Result<void> decode(std::span<std::uint8_t const> input, EntryOutput& out) override
        {
            return out.write_in_place(input);
        }
    };

}

std::unique_ptr<Decoder> make_stored_decoder() { return std::make_unique<StoredDecoder>(); }

std::unique_ptr<Decoder> make_decoder(DecoderChoice const& choice)
{
    switch (choice.method) {
    case 0:
        return make_stored_decoder();
    case 8:
        // Without a fast inflater in the build, asking for it still gets the zlib one.
        if (choice.inflate == InflateBackend::fast && fast_inflate_available())
            return make_fast_inflater();
        return make_zlib_inflater();
    case 9:
        return make_deflate64_inflater();
    case 12:
        return make_bzip2_decoder(choice.cores);
    case 14:
        return make_lzma_decoder(choice.flags & 0x2 ? LzmaEnd::marker : LzmaEnd::declared_size);
    case 93:
        return make_zstd_decoder();
    case 95:
        return make_xz_decoder();
    default:
        return nullptr;
    }
}

}
