#pragma once

#include "zip_writer.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace orvane::zip_writer {

enum class Flush { more_input, finish };

// One streaming encoder behind a ZIP method id. Codec failures here are
// programming errors (bad options), not input errors, so they abort.
class Compressor {
public:
    virtual ~Compressor() = default;
    // Consumes all of `input` and appends what the codec produced to `out`;
    // with Flush::finish the stream is ended.
    virtual void run(std::span<std::uint8_t const> input, Flush flush, std::vector<std::uint8_t>& out) = 0;
};

std::unique_ptr<Compressor> make_compressor(Method method, EntryOptions const& options);

// Deflate64 has no encoder in the codec libraries; ours is small (fixed
// Huffman codes, greedy matching over the 64 KiB window) but reaches the
// format's long distances and long lengths, which is what a reader must handle.
std::vector<std::uint8_t> deflate64_encode(std::span<std::uint8_t const> input);

}
