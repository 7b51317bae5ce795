#pragma once

#include "common/result.hpp"
#include "lib/zip/core_budget.hpp"
#include "lib/zip/entry_output.hpp"

#include <cstdint>
#include <span>

namespace orvane::zip {

// How decoding a BZIP2 stream block by block went.
enum class BlockDecoding {
    // The stream is decoded, its combined CRC checked.
    whole,
    // The stream has one block or none: nothing to share out, nothing handed on.
    single_block,
    // Something did not fit: a piece that would not decode on its own (a magic
    // by chance inside a block's data, or damage), a combined CRC that
    // disagrees, a stream cut short. The bytes handed on so far are the ones
    // the sequential decoder gives first; it must take over from the start.
    doubtful,
};

// Decodes the blocks of the BZIP2 stream at the start of `input` on several
// threads and hands their output to `out` in order; what follows the stream
// is ignored, as libbz2 ignores it. Errors are `out`'s own (more output than
// declared, a failed write), which the sequential decoder would meet on the
// same bytes. Runs on the calling thread, which decodes blocks too; helper
// threads join in while `cores` has cores to spare.
Result<BlockDecoding> decode_bzip2_blocks(std::span<std::uint8_t const> input, EntryOutput& out, CoreBudget& cores);

}
