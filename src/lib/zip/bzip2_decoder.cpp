#include "common/handle.hpp"
#include "lib/zip/decoder.hpp"

#include <bzlib.h>

#include <algorithm>
#include <climits>

namespace orvane::zip {

namespace {

    void release_bzip2(bz_stream* stream)
    {
        BZ2_bzDecompressEnd(stream);
        delete stream;
    }
    using Bzip2Stream = Handle<bz_stream*, release_bzip2>;

    class Bzip2Decoder final : public Decoder {
    public:
        Result<void> decode(std::span<std::uint8_t const> input, EntryOutput& out) override
        {
            Bzip2Stream stream;
            {
                auto* raw = new bz_stream {};
                if (BZ2_bzDecompressInit(raw, 0, 0) != BZ_OK) {
                    delete raw;
                    return Error { "out of memory" };
                }
                stream.reset(raw);
            }
            bz_stream& bz = *stream.get();
            std::size_t fed = 0;
            ProgressGuard guard;
            for (;;) {
                if (bz.avail_in == 0 && fed < input.size()) {
                    std::size_t const piece = std::min<std::size_t>(input.size() - fed, UINT_MAX);
                    bz.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(input.data() + fed));
                    bz.avail_in = static_cast<unsigned>(piece);
                    fed += piece;
                }
                auto space = out.space();
                std::size_t const room = std::min<std::size_t>(space.size(), UINT_MAX);
                bz.next_out = reinterpret_cast<char*>(space.data());
                bz.avail_out = static_cast<unsigned>(room);
                unsigned const offered = bz.avail_in;
                int const rc = BZ2_bzDecompress(&bz);
                if (std::size_t produced = room - bz.avail_out; produced > 0) {
                    if (auto ok = out.commit(produced); !ok)
                        return ok;
                }
                if (rc == BZ_STREAM_END)
                    return {};
                if (rc == BZ_MEM_ERROR)
                    return Error { "out of memory" };
                if (rc != BZ_OK)
                    return out.damaged("invalid BZIP2 data");
                if (bz.avail_in == 0 && fed == input.size() && bz.avail_out != 0)
                    return out.damaged("compressed data ends too early");
                if (guard.stalled(offered - bz.avail_in, room - bz.avail_out))
                    return out.damaged(no_progress);
            }
        }
    };

}

std::unique_ptr<Decoder> make_bzip2_decoder() { return std::make_unique<Bzip2Decoder>(); }

}
