/*
 * Assembles ZIP archives front to back on an Output. Each entry is written as local header, data
 * and optional descriptor, and its Entry record is kept until the central directory is produced
 * from those records at the end. add_file compresses the whole content first, so its header is
 * final; begin_file, write and end_file stream instead, and fix the header afterwards by patching
 * or by a descriptor. Only one streamed entry can be open at a time, and finishing comes last
 * because the directory needs every offset. Calls out of order that are detected abort the
 * process.
 */
#include "zip_writer.hpp"

#include "compressor.hpp"
#include "outputs.hpp"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>

namespace orvane::zip_writer {

namespace {

    // Doubles as the marker for "see the ZIP64 field", so a value equal to it cannot be stored in
    // 32 bits; hence the strict < and >= comparisons below.
    constexpr std::uint32_t max32 = 0xFFFFFFFF;
    // The high byte names Unix as the host system, which tells readers to take the upper half of
    // the external attributes as a file mode.
    constexpr std::uint16_t unix_made_by = (3 << 8) | 63;

    // Builds a record in little-endian order whatever the host: u32(0x04034b50) appends 50 4b 03
    // 04. Arguments are 64-bit and the narrower calls drop the upper bits silently, so callers
    // must choose the ZIP64 marker before the call.
    class Bytes {
    public:
        Bytes& u16(std::uint64_t v)
        {
            for (int i = 0; i < 2; ++i)
                m_data.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
            return *this;
        }
        Bytes& u32(std::uint64_t v)
        {
            for (int i = 0; i < 4; ++i)
                m_data.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
            return *this;
        }
        Bytes& u64(std::uint64_t v)
        {
            for (int i = 0; i < 8; ++i)
                m_data.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
            return *this;
        }
        Bytes& raw(std::span<std::uint8_t const> bytes)
        {
            m_data.insert(m_data.end(), bytes.begin(), bytes.end());
            return *this;
        }
        Bytes& text(std::string_view s)
        {
            m_data.insert(m_data.end(), s.begin(), s.end());
            return *this;
        }
        std::span<std::uint8_t const> span() const { return m_data; }
        std::size_t size() const { return m_data.size(); }

    private:
        std::vector<std::uint8_t> m_data;
    };

    // The checks run in rising order of version, so a later one may overwrite an earlier one
    // without lowering it: bzip2 with ZIP64 yields 46, not 45.
    std::uint16_t version_needed(std::uint16_t method, bool zip64)
    {
        std::uint16_t version = 20;
        if (zip64)
            version = 45;
        if (method == 12)
            version = 46;
        if (method == 14 || method == 93 || method == 95)
            version = 63;
        return version;
    }

    [[noreturn]] void misuse(char const* what)
    {
        std::fprintf(stderr, "zip_writer: %s\n", what);
        std::abort();
    }

    // Pass 0 to start and the previous result to continue, which is how write() extends the
    // checksum piece by piece. crc32_z takes a size_t length, so one span may exceed 4 GiB.
    std::uint32_t crc_of(std::uint32_t crc, std::span<std::uint8_t const> bytes)
    {
        return static_cast<std::uint32_t>(crc32_z(crc, bytes.data(), bytes.size()));
    }

}

// What the central directory needs to repeat about an entry. The sizes, CRC and method id are the
// values to be stored, which options may have replaced, not necessarily the measured ones.
struct ZipWriter::Entry {
    std::string name;
    std::uint16_t method_id { 0 };
    std::uint16_t flags { 0 };
    std::uint32_t crc { 0 };
    std::uint64_t compressed_size { 0 };
    std::uint64_t uncompressed_size { 0 };
    std::uint64_t offset { 0 };
    // Whether the local header carries the 20-byte ZIP64 field. The descriptor's size width
    // follows it too, while the central directory decides separately from the final values.
    bool zip64_local { false };
    Zip64 zip64 { Zip64::as_needed };
    bool folder { false };
    std::vector<std::uint8_t> local_extra;
    std::vector<std::uint8_t> central_extra;
};

// State of the one open streamed entry. The measured crc, in and out are kept apart from `entry`,
// since end_file() lets the options override them only when the entry is closed.
struct ZipWriter::Streaming {
    Entry entry;
    EntryOptions options;
    std::unique_ptr<Compressor> compressor;
    std::uint32_t crc { 0 };
    std::uint64_t in { 0 };
    std::uint64_t out { 0 };
    std::vector<std::uint8_t> scratch;
};

ZipWriter::ZipWriter()
    : m_output(std::make_unique<MemoryOutput>())
{
}

ZipWriter::ZipWriter(std::unique_ptr<Output> output)
    : m_output(std::move(output))
{
}

Result<ZipWriter> ZipWriter::to_file(std::string const& path)
{
    auto output = FileOutput::open(path);
    if (!output)
        return output.error();
    return ZipWriter(std::move(*output));
}

// Defaulted here rather than in the header because destroying the members needs the complete Entry
// and Streaming types.
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

void ZipWriter::write_local_header(Entry const& entry)
{
    Bytes header;
    bool const zip64 = entry.zip64_local;
    // The fixed part is 30 bytes, with the CRC at offset 14 followed by the two sizes. end_file()
    // patches by these offsets, so a change to the layout must be made there as well.
    header.u32(0x04034b50)
        .u16(version_needed(entry.method_id, zip64))
        .u16(entry.flags)
        .u16(entry.method_id)
        .u16(0) // time
        .u16(0x21) // date: 1980-01-01
        .u32(entry.crc)
        .u32(zip64 ? max32 : entry.compressed_size)
        .u32(zip64 ? max32 : entry.uncompressed_size)
        .u16(entry.name.size())
        .u16((zip64 ? 20 : 0) + entry.local_extra.size())
        .text(entry.name);
    // In a local header the field holds both sizes, uncompressed first, the reverse of the 32-bit
    // order. It precedes local_extra so that end_file() can find it directly after the name.
    if (zip64)
        header.u16(0x0001).u16(16).u64(entry.uncompressed_size).u64(entry.compressed_size);
    header.raw(entry.local_extra);
    m_output->write(header.span());
}

void ZipWriter::write_data_descriptor(Entry const& entry)
{
    Bytes tail;
    tail.u32(0x08074b50).u32(entry.crc);
    // The descriptor does not state its own width; 8-byte sizes go with a ZIP64 field in the local
    // header, so both must follow the same flag.
    if (entry.zip64_local)
        tail.u64(entry.compressed_size).u64(entry.uncompressed_size);
    else
        tail.u32(entry.compressed_size).u32(entry.uncompressed_size);
    m_output->write(tail.span());
}

void ZipWriter::write_entry(Entry entry, std::span<std::uint8_t const> data)
{
    // Taken before anything is written, because the central directory must point at the start of
    // the local header.
    entry.offset = m_output->position();
    bool const fits = entry.compressed_size < max32 && entry.uncompressed_size < max32;
    if (entry.zip64 == Zip64::never && !fits)
        misuse("entry too large without ZIP64");
    entry.zip64_local = entry.zip64 == Zip64::always || !fits;
    bool const descriptor = entry.flags & 0x8;
    // With a descriptor the local header gets zero CRC and sizes, as a streaming writer would
    // leave them. The untouched `entry` supplies the real values to the descriptor and the central
    // directory.
    Entry local = entry;
    if (descriptor)
        local.crc = 0, local.compressed_size = 0, local.uncompressed_size = 0;
    write_local_header(local);
    m_output->write(data);
    if (descriptor)
        write_data_descriptor(entry);
    m_entries.push_back(std::move(entry));
}

void ZipWriter::add_folder(std::string_view name)
{
    // The defaults describe a folder fully: method 0 (stored), no data, and zero CRC and sizes.
    Entry entry;
    entry.name = std::string(name);
    entry.folder = true;
    write_entry(std::move(entry), {});
}

void ZipWriter::add_file(std::string_view name, std::string_view content, EntryOptions const& options)
{
    add_file(name, std::span(reinterpret_cast<std::uint8_t const*>(content.data()), content.size()), options);
}

void ZipWriter::add_file(std::string_view name, std::span<std::uint8_t const> content, EntryOptions const& options)
{
    if (m_streaming)
        misuse("add_file inside a streamed entry");
    auto data = compress(options.method, content, options);
    // The cut is clamped to the data: 10 bytes with truncate 4 leave 6, with truncate 50 leave
    // none. It happens before compressed_size is taken, so the recorded size matches the shortened
    // data unless overridden.
    data.resize(data.size() - std::min(options.truncate, data.size()));

    Entry entry;
    entry.name = std::string(name);
    entry.method_id = options.method_id.value_or(static_cast<std::uint16_t>(options.method));
    entry.flags = options.extra_flags | (options.descriptor == Descriptor::after_data ? 0x8 : 0);
    // For LZMA entries this flag bit announces an end marker in the stream. It follows the codec
    // actually used, not an overriding method_id.
    if (options.method == Method::lzma && options.lzma_end_marker == LzmaEndMarker::written)
        entry.flags |= 0x2;
    // Computed over the full uncompressed content, so truncating the data leaves the CRC
    // unchanged.
    entry.crc = options.crc.value_or(crc_of(0, content));
    entry.compressed_size = options.compressed_size.value_or(data.size());
    entry.uncompressed_size = options.uncompressed_size.value_or(content.size());
    entry.zip64 = options.zip64;
    entry.local_extra = options.local_extra;
    entry.central_extra = options.central_extra;
    write_entry(std::move(entry), data);
}

void ZipWriter::begin_file(std::string_view name, EntryOptions const& options)
{
    if (m_streaming)
        misuse("begin_file inside a streamed entry");
    auto streaming = std::make_unique<Streaming>();
    Entry& entry = streaming->entry;
    entry.name = std::string(name);
    entry.method_id = options.method_id.value_or(static_cast<std::uint16_t>(options.method));
    entry.flags = options.extra_flags | (options.descriptor == Descriptor::after_data ? 0x8 : 0);
    if (options.method == Method::lzma && options.lzma_end_marker == LzmaEndMarker::written)
        entry.flags |= 0x2;
    entry.zip64 = options.zip64;
    // Must be settled now: the ZIP64 field takes 20 bytes before the data and cannot be inserted
    // later. A size_hint of 5 GiB reserves it under as_needed; a hint of 0 does not.
    entry.zip64_local
        = options.zip64 == Zip64::always || (options.zip64 == Zip64::as_needed && options.size_hint >= max32);
    entry.local_extra = options.local_extra;
    entry.central_extra = options.central_extra;
    entry.offset = m_output->position();
    // CRC and sizes are still zero here; end_file() supplies them.
    write_local_header(entry);
    streaming->options = options;
    streaming->compressor = make_compressor(options.method, options);
    m_streaming = std::move(streaming);
}

void ZipWriter::write(std::span<std::uint8_t const> content)
{
    if (!m_streaming)
        misuse("write outside a streamed entry");
    Streaming& s = *m_streaming;
    s.crc = crc_of(s.crc, content);
    s.in += content.size();
    // Clearing keeps the capacity, so later pieces can reuse the allocation. The codec may hold
    // input back, so a piece can add nothing to `out`.
    s.scratch.clear();
    s.compressor->run(content, Flush::more_input, s.scratch);
    s.out += s.scratch.size();
    m_output->write(s.scratch);
}

void ZipWriter::end_file()
{
    if (!m_streaming)
        misuse("end_file outside a streamed entry");
    Streaming& s = *m_streaming;
    s.scratch.clear();
    // Ending the stream can still produce bytes, so the compressed size is known only after this
    // call.
    s.compressor->run({}, Flush::finish, s.scratch);
    s.out += s.scratch.size();
    m_output->write(s.scratch);

    Entry& entry = s.entry;
    entry.crc = s.options.crc.value_or(s.crc);
    entry.compressed_size = s.options.compressed_size.value_or(s.out);
    entry.uncompressed_size = s.options.uncompressed_size.value_or(s.in);
    bool const fits = entry.compressed_size < max32 && entry.uncompressed_size < max32;
    // Without the reserved field there is nowhere to put a 64-bit size, and the data already
    // follows the header, so the entry cannot be repaired.
    if (!fits && !entry.zip64_local)
        misuse("streamed entry outgrew 32-bit sizes; give size_hint or Zip64::always");

    if (entry.flags & 0x8) {
        write_data_descriptor(entry);
    } else {
        Bytes fields;
        fields.u32(entry.crc);
        fields.u32(entry.zip64_local ? max32 : entry.compressed_size);
        fields.u32(entry.zip64_local ? max32 : entry.uncompressed_size);
        // Overwrites CRC, compressed size and uncompressed size, 12 bytes in a row. With ZIP64 the
        // sizes remain markers and the real ones go into the extra field.
        m_output->patch(entry.offset + 14, fields.span());
        if (entry.zip64_local) {
            Bytes sizes;
            sizes.u64(entry.uncompressed_size).u64(entry.compressed_size);
            // Skips the fixed header, the name, and the field's 2-byte id and 2-byte length: for
            // "a.txt" at offset 0 that is 30 + 5 + 4 = 39.
            m_output->patch(entry.offset + 30 + entry.name.size() + 4, sizes.span());
        }
    }
    // `entry` refers into *m_streaming, so it must be moved out before the reset destroys it.
    m_entries.push_back(std::move(entry));
    m_streaming.reset();
}

void ZipWriter::write_central_directory(ArchiveOptions const& options)
{
    std::uint64_t const start = m_output->position();
    for (Entry const& entry : m_entries) {
        bool const always = entry.zip64 == Zip64::always;
        bool const big_u = always || entry.uncompressed_size >= max32;
        bool const big_c = always || entry.compressed_size >= max32;
        bool const big_o = always || entry.offset >= max32;
        if (entry.zip64 == Zip64::never && (big_u || big_c || big_o))
            misuse("archive too large without ZIP64");
        Bytes extra;
        if (big_u || big_c || big_o) {
            // Unlike the local field, this one lists just the values whose 32-bit slot holds the
            // marker, in fixed order. If only the offset is too big, its length is 8 and it
            // contains the offset alone.
            extra.u16(0x0001).u16(8 * (big_u + big_c + big_o));
            if (big_u)
                extra.u64(entry.uncompressed_size);
            if (big_c)
                extra.u64(entry.compressed_size);
            if (big_o)
                extra.u64(entry.offset);
        }
        extra.raw(entry.central_extra);
        Bytes header;
        // The external attributes put the Unix mode in the upper 16 bits (0755 directory or 0644
        // regular file) and the DOS directory bit 0x10 in the lower half for folders.
        header.u32(0x02014b50)
            .u16(unix_made_by)
            .u16(version_needed(entry.method_id, big_u || big_c || big_o))
            .u16(entry.flags)
            .u16(entry.method_id)
            .u16(0)
            .u16(0x21)
            .u32(entry.crc)
            .u32(big_c ? max32 : entry.compressed_size)
            .u32(big_u ? max32 : entry.uncompressed_size)
            .u16(entry.name.size())
            .u16(extra.size())
            .u16(0) // comment
            .u16(0) // disk
            .u16(0) // internal attributes
            .u32((entry.folder ? 040755u : 0100644u) << 16 | (entry.folder ? 0x10 : 0))
            .u32(big_o ? max32 : entry.offset)
            .text(entry.name)
            .raw(extra.span());
        m_output->write(header.span());
    }
    // Also the position of the ZIP64 end record when there is one, as it comes first in `tail`;
    // the locator below points here.
    std::uint64_t const end = m_output->position();
    std::uint64_t const count = options.entry_count.value_or(m_entries.size());
    // Measured from the bytes written, so it stays true even when directory_offset or entry_count
    // is overridden.
    std::uint64_t const size = end - start;
    std::uint64_t const offset = options.directory_offset.value_or(start);
    bool const zip64 = options.zip64 == Zip64::always || count >= 0xFFFF || size >= max32 || offset >= max32;
    if (zip64 && options.zip64 == Zip64::never)
        misuse("central directory too large without ZIP64");
    Bytes tail;
    if (zip64) {
        // 44 is the length of what follows the signature and this size field: 2 + 2 + 4 + 4 + 4 *
        // 8.
        tail.u32(0x06064b50)
            .u64(44)
            .u16(unix_made_by)
            .u16(45)
            .u32(0)
            .u32(0)
            .u64(count)
            .u64(count)
            .u64(size)
            .u64(offset);
        tail.u32(0x07064b50).u32(0).u64(end).u32(1);
    }
    bool const all = options.zip64 == Zip64::always;
    // The classic record saturates and leaves the real number to the ZIP64 record: 70000 entries
    // are written as 0xFFFF here. With Zip64::always it saturates even for small archives.
    std::uint64_t const short_count = all || count >= 0xFFFF ? 0xFFFF : count;
    tail.u32(0x06054b50)
        .u16(0)
        .u16(0)
        .u16(short_count)
        .u16(short_count)
        .u32(all || size >= max32 ? max32 : size)
        .u32(all || offset >= max32 ? max32 : offset)
        .u16(options.comment.size())
        .text(options.comment);
    m_output->write(tail.span());
}

Result<void> ZipWriter::finish(ArchiveOptions const& options)
{
    if (m_streaming)
        misuse("finish inside a streamed entry");
    write_central_directory(options);
    // A file still has buffered bytes, so it must be closed before its result is known; close()
    // also returns any earlier write error.
    if (auto* file = dynamic_cast<FileOutput*>(m_output.get()))
        return file->close();
    return m_output->status();
}

std::vector<std::uint8_t> ZipWriter::finish_to_bytes(ArchiveOptions const& options)
{
    // Checked before the directory is written, so a file-backed writer is rejected without
    // touching its output.
    auto* memory = dynamic_cast<MemoryOutput*>(m_output.get());
    if (!memory)
        misuse("finish_to_bytes on a file writer");
    write_central_directory(options);
    return memory->take();
}

std::vector<std::uint8_t> compress(Method method, std::span<std::uint8_t const> content, EntryOptions const& options)
{
    std::vector<std::uint8_t> out;
    // The `method` argument selects the codec; options.method is not consulted here, so the two
    // may differ.
    auto compressor = make_compressor(method, options);
    compressor->run(content, Flush::finish, out);
    return out;
}

std::vector<std::uint8_t> build_zip(std::vector<FileSpec> const& files, ArchiveOptions const& options)
{
    ZipWriter writer;
    for (FileSpec const& file : files) {
        // The name is tested for emptiness first because back() requires a character. "dir/" with
        // no content becomes a folder and its options are ignored; "dir/" with content is added as
        // a file.
        if (!file.name.empty() && (file.name.back() == '/' || file.name.back() == '\\') && file.content.empty())
            writer.add_folder(file.name);
        else
            writer.add_file(file.name, file.content, file.options);
    }
    return writer.finish_to_bytes(options);
}

}
