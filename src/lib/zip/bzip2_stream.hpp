#pragma once

#include "common/result.hpp"

#include <cstdint>
#include <memory>
#include <span>

namespace orvane::zip {

// One libbz2 decompression over an input held whole in memory. The sequential
// decoder and the block decoders share it, so both read libbz2's answers the
// same way. Not thread-safe; may move to another thread between calls.
class Bzip2Stream {
public:
    // Fails only for lack of memory.
    static Result<Bzip2Stream> create(std::span<std::uint8_t const> input);

    Bzip2Stream(Bzip2Stream&&) noexcept;
    Bzip2Stream& operator=(Bzip2Stream&&) noexcept;
    ~Bzip2Stream();

    enum class Status { going, ended, out_of_memory, invalid };
    struct Step {
        Status status;
        std::size_t consumed;
        std::size_t produced;
        bool room_left; // the call stopped before filling `space`
    };
    // Decodes into `space` (never empty).
    Step decode(std::span<std::uint8_t> space);
    // Every input byte has gone into libbz2 and it holds none back.
    bool input_used_up() const;

private:
    struct State;
    explicit Bzip2Stream(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

}
