#pragma once

// Builds ZIP archives for tests, the vendor simulator and the benchmarks:
// every compression method our reader knows, ZIP64, data descriptors, and
// deliberate malformations so that each failure path of a reader is reachable.
// Not thread-safe: one writer per thread.

#include "common/result.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::zip_writer {

enum class Method : std::uint16_t {
    stored = 0,
    deflate = 8,
    deflate64 = 9,
    bzip2 = 12,
    lzma = 14,
    zstd = 93,
    xz = 95,
};

enum class Zip64 {
    as_needed, // only where a size or offset does not fit in 32 bits
    always, // ZIP64 extra fields on the entry even when everything fits
    never, // a value that does not fit is an error
};

enum class Descriptor { none, after_data };
enum class LzmaEndMarker { written, omitted };

struct EntryOptions {
    Method method { Method::deflate };
    int level { -1 }; // the codec's default when negative
    Descriptor descriptor { Descriptor::none };
    Zip64 zip64 { Zip64::as_needed };
    LzmaEndMarker lzma_end_marker { LzmaEndMarker::written };
    // For streamed entries: the expected content size, so the local header
    // can reserve its ZIP64 field before the size is known.
    std::uint64_t size_hint { 0 };

    // Malformations. Each replaces what an honest writer would store; the
    // lying value goes to the local header, the descriptor and the central
    // directory alike.
    std::optional<std::uint32_t> crc {};
    std::optional<std::uint64_t> uncompressed_size {};
    std::optional<std::uint64_t> compressed_size {};
    std::optional<std::uint16_t> method_id {}; // written instead of the method used
    std::uint16_t extra_flags { 0 }; // OR-ed into the flags (bit 0: encrypted)
    std::size_t truncate { 0 }; // bytes cut from the end of the compressed data (add_file only)
    std::vector<std::uint8_t> local_extra {}; // raw extra fields appended to the local header
    std::vector<std::uint8_t> central_extra {}; // raw extra fields appended to the central header
};

struct ArchiveOptions {
    std::string comment {};
    Zip64 zip64 { Zip64::as_needed }; // `always` writes the ZIP64 end records
    std::optional<std::uint64_t> entry_count {}; // a lying entry count in the end records
    std::optional<std::uint64_t> directory_offset {}; // a lying central-directory offset
};

// Where the archive bytes go. Writes are sequential; patch() rewrites bytes
// already written (local headers of streamed entries).
class Output {
public:
    virtual ~Output() = default;
    virtual void write(std::span<std::uint8_t const> bytes) = 0;
    virtual void patch(std::uint64_t offset, std::span<std::uint8_t const> bytes) = 0;
    virtual std::uint64_t position() const = 0;
    // The first failure of any write or patch, if any.
    virtual Result<void> status() const = 0;
};

class Compressor;

class ZipWriter {
public:
    // Keeps the archive in memory; take it with finish_to_bytes().
    ZipWriter();
    // Streams the archive into a file, so its size is not bounded by memory.
    static Result<ZipWriter> to_file(std::string const& path);

    ZipWriter(ZipWriter&&) noexcept;
    ZipWriter& operator=(ZipWriter&&) noexcept;
    ~ZipWriter();

    // A folder entry; the name should end with '/'.
    void add_folder(std::string_view name);
    void add_file(std::string_view name, std::span<std::uint8_t const> content, EntryOptions const& options = {});
    void add_file(std::string_view name, std::string_view content, EntryOptions const& options = {});

    // A file entry whose content arrives in pieces and is compressed as it
    // arrives; nothing but the compressor's state is held in memory.
    void begin_file(std::string_view name, EntryOptions const& options = {});
    void write(std::span<std::uint8_t const> content);
    void end_file();

    // Writes the central directory and end records.
    Result<void> finish(ArchiveOptions const& options = {});
    std::vector<std::uint8_t> finish_to_bytes(ArchiveOptions const& options = {});

private:
    struct Entry;
    struct Streaming;

    explicit ZipWriter(std::unique_ptr<Output> output);
    void write_entry(Entry entry, std::span<std::uint8_t const> data);
    void write_local_header(Entry const& entry);
    void write_data_descriptor(Entry const& entry);
    void write_central_directory(ArchiveOptions const& options);

    std::unique_ptr<Output> m_output;
    std::vector<Entry> m_entries;
    std::unique_ptr<Streaming> m_streaming;
};

// Convenience for the common test case: one call, archive bytes back.
struct FileSpec {
    std::string name;
    std::string content;
    EntryOptions options {};
};
std::vector<std::uint8_t> build_zip(std::vector<FileSpec> const& files, ArchiveOptions const& options = {});

// Compressed form of `content` as the entry data of `method` would hold it
// (for LZMA: with the ZIP properties header).
std::vector<std::uint8_t> compress(
    Method method, std::span<std::uint8_t const> content, EntryOptions const& options = {});

}
