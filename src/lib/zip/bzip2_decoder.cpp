#include "lib/zip/bzip2_block_decoding.hpp"
#include "lib/zip/bzip2_stream.hpp"
#include "lib/zip/decoder.hpp"

#include <algorithm>
#include <vector>

namespace orvane::zip {

namespace {

    constexpr std::size_t drop_buffer_size = 128 << 10;

    // Decodes the stream from its start with one libbz2 stream. The first
    // `skip` bytes of output were handed on already by the block decoders and
    // are dropped, so a stream they gave up on ends exactly as it would have
    // without them.
    Result<void> decode_sequentially(std::span<std::uint8_t const> input, EntryOutput& out, std::uint64_t skip)
    {
        auto stream = TRY(Bzip2Stream::create(input));
        std::vector<std::uint8_t> dropped(skip > 0 ? drop_buffer_size : 0);
        ProgressGuard guard;
        for (;;) {
            bool const dropping = skip > 0;
            std::span<std::uint8_t> const space = dropping ? std::span(dropped) : out.space();
            auto const step = stream.decode(space);
            if (step.produced > 0 && dropping) {
                auto const gone = static_cast<std::size_t>(std::min<std::uint64_t>(skip, step.produced));
                skip -= gone;
                if (gone < step.produced) {
                    TRY(out.write(space.subspan(gone, step.produced - gone)));
                }
            } else if (step.produced > 0) {
                TRY(out.commit(step.produced));
            }
            switch (step.status) {
            case Bzip2Stream::Status::ended:
                return {};
            case Bzip2Stream::Status::out_of_memory:
                return Error { "out of memory" };
            case Bzip2Stream::Status::invalid:
                return out.damaged("invalid BZIP2 data");
            case Bzip2Stream::Status::going:
                break;
            }
            if (stream.input_used_up() && step.room_left)
                return out.damaged("compressed data ends too early");
            if (guard.stalled(step.consumed, step.produced))
                return out.damaged(no_progress);
        }
    }

    class Bzip2Decoder final : public Decoder {
    public:
        Bzip2Decoder(Bzip2Decoding how, CoreBudget* cores)
            : m_how(how)
            , m_cores(cores)
        {
        }

        Result<void> decode(std::span<std::uint8_t const> input, EntryOutput& out) override
        {
            std::uint64_t handed = 0;
            if (m_how == Bzip2Decoding::by_blocks) {
                std::uint64_t const before = out.total();
                auto blocks = TRY(decode_bzip2_blocks(input, out, *m_cores));
                if (blocks == BlockDecoding::whole)
                    return {};
                handed = out.total() - before;
            }
            return decode_sequentially(input, out, handed);
        }

    private:
        Bzip2Decoding m_how;
        CoreBudget* m_cores;
    };

}

std::unique_ptr<Decoder> make_bzip2_decoder(Bzip2Decoding how, CoreBudget* cores)
{
    return std::make_unique<Bzip2Decoder>(cores ? how : Bzip2Decoding::sequential, cores);
}

std::unique_ptr<Decoder> make_bzip2_decoder(CoreBudget* cores)
{
    // With one core the block decoders would only add the cost of copying
    // each block into a stream of its own.
    return make_bzip2_decoder(
        cores && cores->cores() > 1 ? Bzip2Decoding::by_blocks : Bzip2Decoding::sequential, cores);
}

}
