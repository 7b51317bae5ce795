/*
 * Inflates raw Deflate data with zlib, in a loop that feeds input, takes output room, inflates and
 * commits before it looks at the return code. The stream belongs to a handle, so each way out of
 * the loop frees it.
 */
#include "common/handle.hpp"
#include "lib/zip/decoder.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace orvane::zip {

namespace {

    void release_inflate(z_stream* stream)
    {
        // zlib's internal state hangs off the stream, so it must go before the struct that points
        // to it.
        inflateEnd(stream);
        delete stream;
    }
    using InflateStream = Handle<z_stream*, release_inflate>;

    class ZlibInflater final : public Decoder {
    public:
        Result<void> decode(std::span<std::uint8_t const> input, EntryOutput& out) override
        {
            // The zeroed fields matter: null allocator pointers select zlib's defaults, and
            // avail_in at 0 makes the first turn load input.
            InflateStream stream(new z_stream {});
            // Negative window bits mean raw Deflate without zlib header or trailer; MAX_WBITS
            // accepts the full 32 KiB window.
            if (inflateInit2(stream.get(), -MAX_WBITS) != Z_OK)
                return Error { "out of memory" };
            z_stream& z = *stream.get();
            std::size_t fed = 0;
            ProgressGuard guard;
            for (;;) {
                if (z.avail_in == 0 && fed < input.size()) {
                    std::size_t const piece = std::min<std::size_t>(input.size() - fed, UINT_MAX);
                    z.next_in = const_cast<Bytef*>(input.data() + fed);
                    z.avail_in = static_cast<uInt>(piece);
                    fed += piece;
                }
                auto space = out.space();
                std::size_t const room = std::min<std::size_t>(space.size(), UINT_MAX);
                z.next_out = space.data();
                z.avail_out = static_cast<uInt>(room);
                uInt const offered = z.avail_in;
                int const rc = inflate(&z, Z_NO_FLUSH);
                if (std::size_t produced = room - z.avail_out; produced > 0) {
                    TRY(out.commit(produced));
                }
                if (rc == Z_STREAM_END)
                    return {};
                if (rc == Z_DATA_ERROR)
                    return out.damaged(
                        std::string("invalid Deflate data (") + (z.msg ? z.msg : "corrupt stream") + ")");
                if (rc == Z_MEM_ERROR)
                    return Error { "out of memory" };
                // Z_BUF_ERROR has no branch of its own: lack of input ends here, other lack of
                // progress at the guard below. A full output buffer proves nothing yet, as more
                // bytes may be pending.
                if (z.avail_in == 0 && fed == input.size() && z.avail_out != 0)
                    return out.damaged("compressed data ends too early");
                if (guard.stalled(offered - z.avail_in, room - z.avail_out))
                    return out.damaged(no_progress);
            }
        }
    };

}

std::unique_ptr<Decoder> make_zlib_inflater() { return std::make_unique<ZlibInflater>(); }

}
