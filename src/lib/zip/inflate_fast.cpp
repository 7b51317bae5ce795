/*
 * Inflates raw Deflate data with ISA-L when the build includes it. Without it, the factory returns
 * null and fast_inflate_available() says so beforehand. Each turn of the decoding loop refills the
 * input if it is used up, asks the output for room, inflates, commits what was produced and only
 * then judges the status.
 */
#include "common/handle.hpp"
#include "lib/zip/decoder.hpp"

#if ORVANE_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

#include <algorithm>
#include <climits>

namespace orvane::zip {

#if ORVANE_HAVE_ISAL

namespace {

    void release_state(inflate_state* state) { delete state; }
    using InflateState = Handle<inflate_state*, release_state>;

    // About twice zlib's speed on our machines (median of interleaved runs
    // over 1 GiB of sample data), with the same streaming shape and memory.
    class IsalInflater final : public Decoder {
    public:
        Result<void> decode(std::span<std::uint8_t const> input, EntryOutput& out) override
        {
            // isal_inflate_init sets every field decoding reads; value-initialising the
            // 87 KB state zeroed it once per entry, the largest cost on archives of many
            // small files.
            InflateState state(new inflate_state);
            inflate_state& s = *state.get();
            isal_inflate_init(&s);
            // Raw Deflate, with no gzip or zlib wrapper to parse, since a ZIP entry stores the
            // bare stream.
            s.crc_flag = ISAL_DEFLATE;
            std::size_t fed = 0;
            ProgressGuard guard;
            for (;;) {
                // avail_in has 32 bits, so larger input goes in pieces: 5 GiB becomes 4294967295
                // bytes, then the remaining 1073741825. Refilling waits for zero because next_in
                // is overwritten.
                if (s.avail_in == 0 && fed < input.size()) {
                    std::size_t const piece = std::min<std::size_t>(input.size() - fed, UINT_MAX);
                    s.next_in = const_cast<std::uint8_t*>(input.data() + fed);
                    s.avail_in = static_cast<std::uint32_t>(piece);
                    fed += piece;
                }
                auto space = out.space();
                std::size_t const room = std::min<std::size_t>(space.size(), UINT_MAX);
                s.next_out = space.data();
                s.avail_out = static_cast<std::uint32_t>(room);
                std::uint32_t const offered = s.avail_in;
                int const rc = isal_inflate(&s);
                if (std::size_t produced = room - s.avail_out; produced > 0) {
                    // Committed before the status is examined, as the call that ends the stream
                    // can also deliver its last bytes.
                    TRY(out.commit(produced));
                }
                if (rc < 0)
                    return out.damaged(std::string("invalid Deflate data (")
                        + (rc == ISAL_INVALID_LOOKBACK      ? "distance too far back"
                                : rc == ISAL_INVALID_SYMBOL ? "invalid code"
                                                            : "invalid block")
                        + ")");
                if (s.block_state == ISAL_BLOCK_FINISH)
                    return {};
                // Spare output room shows that the decoder wanted more input. With the room filled
                // exactly, it may still hold output, so the loop goes round again.
                if (s.avail_in == 0 && fed == input.size() && s.avail_out != 0)
                    return out.damaged("compressed data ends too early");
                // Takes the bytes consumed and produced by this call, so that a decoder doing
                // neither cannot loop forever.
                if (guard.stalled(offered - s.avail_in, room - s.avail_out))
                    return out.damaged(no_progress);
            }
        }
    };

}

bool fast_inflate_available() { return true; }
std::unique_ptr<Decoder> make_fast_inflater() { return std::make_unique<IsalInflater>(); }

#else

bool fast_inflate_available() { return false; }
std::unique_ptr<Decoder> make_fast_inflater() { return nullptr; }

#endif

}
