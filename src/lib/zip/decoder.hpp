#pragma once

#include "common/result.hpp"
#include "lib/zip/core_budget.hpp"
#include "lib/zip/entry_output.hpp"

#include <cstdint>
#include <memory>
#include <span>

namespace orvane::zip {

// One compression method. A decoder is used for one entry: decode() takes the
// entry's whole compressed data and hands the content to `out`. Truncated or
// corrupt input is an error (via out.damaged()), never a short result; errors
// from `out` are returned unchanged.
class Decoder {
public:
    virtual ~Decoder() = default;
    virtual Result<void> decode(std::span<std::uint8_t const> input, EntryOutput& out) = 0;
};

// Ends a decoder loop whose library calls stop moving. A call that neither
// takes input nor gives output will do the same when repeated; liblzma returns
// once like that before it reports LZMA_BUF_ERROR, so one is tolerated and the
// second in a row is the end.
class ProgressGuard {
public:
    bool stalled(std::size_t consumed, std::size_t produced)
    {
        m_idle = consumed == 0 && produced == 0 ? m_idle + 1 : 0;
        return m_idle >= 2;
    }

private:
    int m_idle { 0 };
};

inline constexpr char const* no_progress = "the decoder makes no progress";

// Which Deflate implementation decodes method 8. The zlib one is the
// reference; the fast one is chosen when the build has it.
enum class InflateBackend { zlib, fast };

struct DecoderChoice {
    std::uint16_t method { 0 };
    std::uint16_t flags { 0 }; // general purpose flags: bit 1 tells LZMA data ends with a marker
    InflateBackend inflate { InflateBackend::fast };
    // The extraction's cores, which a BZIP2 entry's block helpers may take;
    // without one a BZIP2 entry is decoded on the calling thread alone.
    CoreBudget* cores { nullptr };
};

// Null for a method without a decoder.
std::unique_ptr<Decoder> make_decoder(DecoderChoice const& choice);

bool fast_inflate_available();

std::unique_ptr<Decoder> make_stored_decoder();
std::unique_ptr<Decoder> make_zlib_inflater();
std::unique_ptr<Decoder> make_fast_inflater(); // null when the build has none
std::unique_ptr<Decoder> make_deflate64_inflater();
// Sequential decoding is the reference; by blocks, the blocks of one stream
// are decoded on several threads of `cores`, falling back to the reference on
// any doubt. Without `cores`, sequential.
enum class Bzip2Decoding { sequential, by_blocks };
std::unique_ptr<Decoder> make_bzip2_decoder(Bzip2Decoding how, CoreBudget* cores);
// By blocks where `cores` has more than one core.
std::unique_ptr<Decoder> make_bzip2_decoder(CoreBudget* cores);
enum class LzmaEnd { marker, declared_size };
std::unique_ptr<Decoder> make_lzma_decoder(LzmaEnd end);
std::unique_ptr<Decoder> make_xz_decoder();
std::unique_ptr<Decoder> make_zstd_decoder();

}
