#include "lib/zip/bzip2_block_decoding.hpp"

#include "lib/zip/bzip2_blocks.hpp"
#include "lib/zip/bzip2_stream.hpp"
#include "lib/zip/decoder.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orvane::zip {

namespace {

    // Decoded bytes one piece may hold while it waits for its turn. A block's
    // output is mostly under a megabyte, yet its run-length stage lets it
    // reach some 45 MB; a piece that fills this much stops and keeps its
    // libbz2 state, and the rest goes straight into the entry in its turn.
    constexpr std::size_t piece_output_limit = 8 << 20;
    constexpr std::size_t output_step = 1 << 20;
    // Pieces scanned ahead per thread that may decode them: enough that a
    // thread finishing one finds the next while the earlier ones are written.
    constexpr std::size_t pieces_per_thread = 3;

    struct Piece {
        enum class State { queued, decoding, complete, suspended, failed };

        std::uint64_t from_bit { 0 };
        std::uint64_t to_bit { 0 };
        std::uint32_t crc { 0 };
        State state { State::queued };
        std::vector<std::uint8_t> wrapped;
        // Kept while suspended; reads from `wrapped`, whose bytes stay put
        // when the piece moves.
        std::optional<Bzip2Stream> stream;
        std::vector<std::uint8_t> output;
    };

    // A piece counts as decoded only when libbz2 ends the one-block stream
    // having read every byte of it. Then the block's Huffman data ended
    // exactly where the next magic was found, so the sequential decoder reads
    // the same bits as this block and finds the same magic after it.
    // Otherwise (the end magic read early from inside the piece, or read late
    // because the block ran on into the appended bits) the bits that follow
    // would have to be the end magic shifted by fewer than eight bits, which
    // it is not.
    Piece::State decode_piece(Piece& piece, std::span<std::uint8_t const> input, std::span<std::uint8_t const> header,
        std::size_t limit) noexcept
    {
        try {
            piece.wrapped = wrap_bzip2_block(input, header, piece.from_bit, piece.to_bit, piece.crc);
            auto stream = Bzip2Stream::create(piece.wrapped);
            if (!stream)
                return Piece::State::failed;
            ProgressGuard guard;
            std::size_t used = 0;
            for (;;) {
                if (used == piece.output.size()) {
                    if (used >= limit) {
                        piece.stream = std::move(*stream);
                        return Piece::State::suspended;
                    }
                    piece.output.resize(std::min(limit, used + std::max(used, output_step)));
                }
                auto const step = stream->decode(std::span(piece.output).subspan(used));
                used += step.produced;
                if (step.status == Bzip2Stream::Status::ended) {
                    piece.output.resize(used);
                    return stream->input_used_up() ? Piece::State::complete : Piece::State::failed;
                }
                if (step.status != Bzip2Stream::Status::going || (stream->input_used_up() && step.room_left)
                    || guard.stalled(step.consumed, step.produced))
                    return Piece::State::failed;
            }
        } catch (std::exception const&) {
            return Piece::State::failed;
        }
    }

    // One stream's blocks in flight. The calling thread owns it: it scans for
    // magics, queues pieces, decodes pieces itself and hands finished ones to
    // the entry in order. Helper threads only decode queued pieces.
    class BlockRun {
    public:
        BlockRun(std::span<std::uint8_t const> input, Bzip2Scanner& scanner, EntryOutput& out, CoreBudget& cores,
            Bzip2Marker first, Bzip2Marker second)
            : m_input(input)
            , m_scanner(scanner)
            , m_out(out)
            , m_limit(static_cast<std::size_t>(
                  std::min<std::uint64_t>(out.declared_size() - out.total(), piece_output_limit - 1) + 1))
            , m_cores(cores)
            , m_width(cores.cores())
            , m_window(pieces_per_thread * m_width)
            , m_current(first)
            , m_next(second)
        {
            // This entry's own thread: the entry pool gave it its core.
            m_cores.count_in();
        }

        ~BlockRun()
        {
            {
                std::lock_guard lock(m_mutex);
                m_closing = true;
            }
            m_changed.notify_all();
            for (auto& helper : m_helpers)
                helper.join();
            m_cores.count_out();
        }

        BlockRun(BlockRun const&) = delete;
        BlockRun& operator=(BlockRun const&) = delete;

        Result<BlockDecoding> decode()
        {
            std::uint32_t combined = 0;
            for (;;) {
                if (!scan_ahead())
                    return BlockDecoding::doubtful;
                std::unique_lock lock(m_mutex);
                if (m_pieces.empty())
                    break;
                // The next piece to hand on is done, or nobody has started
                // it: then this thread decodes it straight into the entry.
                if (m_pieces.front().state != Piece::State::decoding) {
                    Piece piece = std::move(m_pieces.front());
                    m_pieces.pop_front();
                    lock.unlock();
                    if (piece.state == Piece::State::failed)
                        return BlockDecoding::doubtful;
                    combined = std::rotl(combined, 1) ^ piece.crc;
                    auto handed = hand_on(piece);
                    if (!handed)
                        return handed.error();
                    if (!*handed)
                        return BlockDecoding::doubtful;
                    continue;
                }
                if (Piece* piece = take_queued()) {
                    lock.unlock();
                    auto const state = decode_piece(*piece, m_input, m_scanner.header(), m_limit);
                    lock.lock();
                    piece->state = state;
                    m_changed.notify_all();
                    continue;
                }
                m_changed.wait(lock);
            }
            auto const stored = bzip2_bits32(m_input, *m_end_bit + bzip2_magic_bits);
            if (!stored || *stored != combined)
                return BlockDecoding::doubtful;
            return BlockDecoding::whole;
        }

    private:
        // Queues pieces up to the window and the stream's end; false when the
        // magics do not make a stream (a piece too short to hold a block's
        // header, input ending before the end magic).
        bool scan_ahead()
        {
            while (!m_end_bit) {
                {
                    std::lock_guard lock(m_mutex);
                    if (m_pieces.size() >= m_window)
                        break;
                }
                if (m_next.bit - m_current.bit <= bzip2_block_header_bits)
                    return false;
                auto const crc = bzip2_bits32(m_input, m_current.bit + bzip2_magic_bits);
                {
                    std::lock_guard lock(m_mutex);
                    Piece& piece = m_pieces.emplace_back();
                    piece.from_bit = m_current.bit;
                    piece.to_bit = m_next.bit;
                    piece.crc = *crc;
                }
                m_changed.notify_all();
                if (m_next.kind == Bzip2Marker::Kind::end) {
                    m_end_bit = m_next.bit;
                    break;
                }
                m_current = m_next;
                auto const next = m_scanner.next();
                if (!next)
                    return false;
                m_next = *next;
            }
            recruit();
            return true;
        }

        void recruit()
        {
            std::lock_guard lock(m_mutex);
            bool const waiting = std::any_of(m_pieces.begin(), m_pieces.end(),
                [](Piece const& piece) { return piece.state == Piece::State::queued; });
            while (waiting && m_helpers_active + 1 < m_width && m_cores.take_spare()) {
                try {
                    m_helpers.emplace_back([this] { help(); });
                } catch (std::exception const&) {
                    m_cores.count_out();
                    return;
                }
                ++m_helpers_active;
            }
        }

        void help()
        {
            std::unique_lock lock(m_mutex);
            while (!m_closing && !m_cores.overcommitted()) {
                Piece* piece = take_queued();
                if (!piece) {
                    m_changed.wait(lock);
                    continue;
                }
                lock.unlock();
                auto const state = decode_piece(*piece, m_input, m_scanner.header(), m_limit);
                lock.lock();
                piece->state = state;
                m_changed.notify_all();
            }
            --m_helpers_active;
            m_cores.count_out();
        }

        // Under the lock. The first piece not yet taken, so that the next to
        // hand on is never left waiting behind later ones.
        Piece* take_queued()
        {
            for (auto& piece : m_pieces) {
                if (piece.state == Piece::State::queued) {
                    piece.state = Piece::State::decoding;
                    return &piece;
                }
            }
            return nullptr;
        }

        // Hands the next piece to the entry: what a helper decoded, then the
        // rest of a suspended piece, or a piece nobody has started, decoded
        // into the entry's own buffer. False when its block does not decode.
        Result<bool> hand_on(Piece& piece)
        {
            if (piece.state == Piece::State::queued) {
                piece.wrapped = wrap_bzip2_block(m_input, m_scanner.header(), piece.from_bit, piece.to_bit, piece.crc);
                auto stream = Bzip2Stream::create(piece.wrapped);
                if (!stream)
                    return false;
                piece.stream = std::move(*stream);
            } else if (!piece.output.empty()) {
                TRY(m_out.write(piece.output));
            }
            if (piece.state == Piece::State::complete)
                return true;
            Bzip2Stream& stream = *piece.stream;
            ProgressGuard guard;
            for (;;) {
                auto const step = stream.decode(m_out.space());
                if (step.produced > 0) {
                    TRY(m_out.commit(step.produced));
                }
                if (step.status == Bzip2Stream::Status::ended)
                    return stream.input_used_up();
                if (step.status != Bzip2Stream::Status::going || (stream.input_used_up() && step.room_left)
                    || guard.stalled(step.consumed, step.produced))
                    return false;
            }
        }

        std::span<std::uint8_t const> const m_input;
        Bzip2Scanner& m_scanner;
        EntryOutput& m_out;
        std::size_t const m_limit;
        CoreBudget& m_cores;
        unsigned const m_width;
        std::size_t const m_window;
        // The owner's scan: the block magic of the next piece to queue and
        // the magic after it; where the end magic is once found.
        Bzip2Marker m_current;
        Bzip2Marker m_next;
        std::optional<std::uint64_t> m_end_bit;

        std::mutex m_mutex;
        std::condition_variable m_changed;
        // Pieces from the next to hand on; helpers keep pointers to the ones
        // they decode, which a deque keeps in place as others come and go.
        std::deque<Piece> m_pieces;
        bool m_closing { false };
        unsigned m_helpers_active { 0 };
        std::vector<std::thread> m_helpers;
    };

}

Result<BlockDecoding> decode_bzip2_blocks(std::span<std::uint8_t const> input, EntryOutput& out, CoreBudget& cores)
{
    auto scanner = Bzip2Scanner::create(input);
    if (!scanner)
        return BlockDecoding::doubtful;
    auto const first = scanner->next();
    if (!first || first->bit != bzip2_header_bits)
        return BlockDecoding::doubtful;
    if (first->kind == Bzip2Marker::Kind::end)
        return BlockDecoding::single_block;
    auto const second = scanner->next();
    if (!second)
        return BlockDecoding::doubtful;
    if (second->kind == Bzip2Marker::Kind::end)
        return BlockDecoding::single_block;
    BlockRun run(input, *scanner, out, cores, *first, *second);
    return run.decode();
}

}
