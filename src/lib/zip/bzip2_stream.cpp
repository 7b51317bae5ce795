/*
 * Wraps libbz2's decompressor as a movable object that decodes one step per call into space the
 * caller supplies. Each step reports bytes consumed and produced, and input running out is no
 * error here: the caller detects it from input_used_up() together with room left in the output.
 */
#include "lib/zip/bzip2_stream.hpp"

#include "common/handle.hpp"

#include <bzlib.h>

#include <algorithm>
#include <climits>

namespace orvane::zip {

namespace {

    void release_bzip2(bz_stream* stream)
    {
        // libbz2 frees its internal state through the struct, so this comes before the delete.
        BZ2_bzDecompressEnd(stream);
        delete stream;
    }
    using Bzip2Handle = Handle<bz_stream*, release_bzip2>;

}

struct Bzip2Stream::State {
    Bzip2Handle handle;
    // Only a view: the bytes must outlive the stream.
    std::span<std::uint8_t const> input;
    // Bytes offered to libbz2 so far, including those it has not consumed yet.
    std::size_t fed { 0 };
};

Bzip2Stream::Bzip2Stream(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

Bzip2Stream::Bzip2Stream(Bzip2Stream&&) noexcept = default;
Bzip2Stream& Bzip2Stream::operator=(Bzip2Stream&&) noexcept = default;
Bzip2Stream::~Bzip2Stream() = default;

Result<Bzip2Stream> Bzip2Stream::create(std::span<std::uint8_t const> input)
{
    auto state = std::make_unique<State>();
    auto* raw = new bz_stream {};
    // The handle takes ownership only after this succeeds, so a failed start needs just a plain
    // delete.
    if (BZ2_bzDecompressInit(raw, 0, 0) != BZ_OK) {
        delete raw;
        return Error { "out of memory" };
    }
    state->handle.reset(raw);
    state->input = input;
    return Bzip2Stream(std::move(state));
}

Bzip2Stream::Step Bzip2Stream::decode(std::span<std::uint8_t> space)
{
    bz_stream& bz = *m_state->handle.get();
    auto const input = m_state->input;
    std::size_t& fed = m_state->fed;
    // libbz2 counts in unsigned int; larger inputs and buffers go in pieces.
    if (bz.avail_in == 0 && fed < input.size()) {
        std::size_t const piece = std::min<std::size_t>(input.size() - fed, UINT_MAX);
        bz.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(input.data() + fed));
        bz.avail_in = static_cast<unsigned>(piece);
        fed += piece;
    }
    std::size_t const room = std::min<std::size_t>(space.size(), UINT_MAX);
    bz.next_out = reinterpret_cast<char*>(space.data());
    bz.avail_out = static_cast<unsigned>(room);
    // Taken after any refill, so the difference below is what this call alone consumed.
    unsigned const offered = bz.avail_in;
    int const rc = BZ2_bzDecompress(&bz);
    Step step { Status::going, offered - bz.avail_in, room - bz.avail_out, bz.avail_out != 0 };
    if (rc == BZ_STREAM_END)
        step.status = Status::ended;
    else if (rc == BZ_MEM_ERROR)
        step.status = Status::out_of_memory;
    else if (rc != BZ_OK)
        step.status = Status::invalid;
    return step;
}

bool Bzip2Stream::input_used_up() const
{
    // An empty avail_in alone may only mean that the current piece is finished.
    return m_state->handle.get()->avail_in == 0 && m_state->fed == m_state->input.size();
}

}
