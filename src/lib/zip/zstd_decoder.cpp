#include "common/handle.hpp"
#include "lib/zip/decoder.hpp"

#include <zstd.h>

namespace orvane::zip {

namespace {

    void release_context(ZSTD_DCtx* context) { ZSTD_freeDCtx(context); }
    using ZstdContext = Handle<ZSTD_DCtx*, release_context>;

    // One context per thread, kept from entry to entry: a fresh one, with the
    // buffers it allocates on first use, cost more than decoding a small entry.
    // Entries are decoded on the extraction's own threads, so the context and
    // its window go when the extraction ends.
    ZSTD_DCtx* thread_context()
    {
        thread_local ZstdContext context(ZSTD_createDCtx());
        return context.get();
    }

    class ZstdDecoder final : public Decoder {
    public:
        Result<void> decode(std::span<std::uint8_t const> input, EntryOutput& out) override
        {
            ZSTD_DCtx* const context = thread_context();
            if (!context)
                return Error { "out of memory" };
            ZSTD_DCtx_reset(context, ZSTD_reset_session_only);
            ZSTD_inBuffer in { input.data(), input.size(), 0 };
            ProgressGuard guard;
            // An entry may hold several frames one after another; the content is
            // complete when the last one ends exactly at the end of the data.
            for (;;) {
                auto space = out.space();
                ZSTD_outBuffer buffer { space.data(), space.size(), 0 };
                std::size_t const offered = in.pos;
                std::size_t const hint = ZSTD_decompressStream(context, &buffer, &in);
                if (buffer.pos > 0) {
                    TRY(out.commit(buffer.pos));
                }
                if (ZSTD_isError(hint))
                    return out.damaged(std::string("invalid Zstandard data (") + ZSTD_getErrorName(hint) + ")");
                // A zero hint means a frame just ended with everything flushed; asked
                // again, the decoder would wait for the header of a next frame.
                if (in.pos == in.size && hint == 0)
                    return {};
                if (in.pos == in.size && buffer.pos < buffer.size)
                    return out.damaged("compressed data ends too early");
                if (guard.stalled(in.pos - offered, buffer.pos))
                    return out.damaged(no_progress);
            }
        }
    };

}

std::unique_ptr<Decoder> make_zstd_decoder() { return std::make_unique<ZstdDecoder>(); }

}
