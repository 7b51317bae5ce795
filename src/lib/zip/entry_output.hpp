#pragma once

#include "common/result.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace orvane::zip {

// Where the decoded bytes of one entry finally go (a file, or memory in tests).
class ByteTarget {
public:
    virtual ~ByteTarget() = default;
    // Errors carry the system's description and are reported unchanged. May
    // be called from a thread other than the decoder's, never from two at once.
    virtual Result<void> put(std::span<std::uint8_t const> bytes) = 0;
};

class WriteBehind;

// The memory decoders write into, kept by one thread from entry to entry so
// that extraction needs memory per thread, not per entry; for large entries
// also a second buffer and the thread that writes one while the other fills.
// Not thread-safe: one per decoding thread.
class OutputBuffers {
public:
    OutputBuffers();
    ~OutputBuffers();

    OutputBuffers(OutputBuffers const&) = delete;
    OutputBuffers& operator=(OutputBuffers const&) = delete;

private:
    friend class EntryOutput;

    std::vector<std::uint8_t> m_front;
    std::vector<std::uint8_t> m_back;
    std::unique_ptr<WriteBehind> m_writer;
};

// Stands between a decoder and the target: batches the decoded bytes in a
// bounded buffer, sums their CRC-32 and refuses to take more than the entry
// declared, so a lying size stops the decoder at once instead of filling the
// disk. A large entry's full buffers are written by a second thread while the
// decoder fills the other buffer.
class EntryOutput {
public:
    EntryOutput(ByteTarget& target, std::string entry_name, std::uint64_t declared_size, OutputBuffers& buffers);
    // Waits for a write still in flight, since the buffers outlive the entry.
    ~EntryOutput();

    EntryOutput(EntryOutput const&) = delete;
    EntryOutput& operator=(EntryOutput const&) = delete;

    // Free room in the buffer for a decoder to decode into; never empty.
    std::span<std::uint8_t> space();
    // The first `count` bytes of space() now hold decoded content.
    Result<void> commit(std::size_t count);
    // Decoded content held elsewhere (a decoder's own window); `bytes` need
    // stay valid only for the call.
    Result<void> write(std::span<std::uint8_t const> bytes);
    // Content that already lies in memory as it is to be written (a stored
    // entry's bytes inside the archive): written straight from there on the
    // calling thread, never copied into the buffers or handed to the second
    // thread, which would only add a copy and a hand-over.
    Result<void> write_in_place(std::span<std::uint8_t const> bytes);
    // Sends what is buffered and checks the total size and the CRC-32.
    Result<void> finish(std::uint32_t declared_crc);

    // A failure text for damaged entry data, naming the entry.
    Error damaged(std::string const& reason) const;

    std::uint64_t total() const { return m_total; }
    std::uint64_t declared_size() const { return m_declared; }

private:
    Result<void> accept(std::size_t count);
    Result<void> flush();

    ByteTarget& m_target;
    std::string m_name;
    std::uint64_t m_declared;
    std::uint64_t m_total { 0 };
    std::uint32_t m_crc { 0 };
    WriteBehind* m_writer { nullptr };
    std::span<std::uint8_t> m_buffer;
    std::span<std::uint8_t> m_spare;
    std::size_t m_used { 0 };
};

}
