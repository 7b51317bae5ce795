/*
 * Decodes one archive entry and sends its bytes to an open file or another byte target. The entry
 * points meet in decode_data, which makes a decoder from the entry's method and flags, runs it
 * into an EntryOutput and ends with the check of the finished content. Writing to a path resolves
 * the entry, opens the file, decodes and closes, in that order. A stop request surfaces as a
 * failed put.
 */
#include "lib/zip/entry_writer.hpp"

#include "common/handle.hpp"
#include "lib/zip/extract_zip.hpp"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace orvane::zip {

namespace {

    std::string system_text(int code) { return std::generic_category().message(code); }

    void close_fd(int fd) { ::close(fd); }
    using FileDescriptor = Handle<int, close_fd, -1>;

    class FileTarget final : public ByteTarget {
    public:
        // Borrows the descriptor: whoever opened it closes it, after the last put.
        FileTarget(int fd, std::stop_token stop)
            : m_fd(fd)
            , m_stop(std::move(stop))
        {
        }
        Result<void> put(std::span<std::uint8_t const> bytes) override
        {
            // Pieces are at most a few hundred KiB, so even a single entry of
            // many gigabytes stops within a moment.
            if (m_stop.stop_requested())
                return Error { extraction_stopped };
            while (!bytes.empty()) {
                ssize_t const written = ::write(m_fd, bytes.data(), bytes.size());
                // A signal arrived before anything was written, so the same bytes are offered
                // again.
                if (written < 0 && errno == EINTR)
                    continue;
                if (written < 0)
                    return Error { system_text(errno) };
                // write() may take less than it was offered: if 300 of 1000 bytes go out, the loop
                // comes round with the other 700.
                bytes = bytes.subspan(static_cast<std::size_t>(written));
            }
            return {};
        }

    private:
        int m_fd;
        std::stop_token m_stop;
    };

}

namespace {

    Result<void> decode_data(std::span<std::uint8_t const> data, ZipEntry const& entry, ByteTarget& target,
        OutputBuffers& buffers, InflateBackend inflate, CoreBudget* cores)
    {
        auto decoder = make_decoder({ entry.method, entry.flags, inflate, cores });
        EntryOutput output(target, entry.name, entry.uncompressed_size, buffers);
        TRY(decoder->decode(data, output));
        // Reached only when the decoder succeeded, so a decoding error is reported rather than the
        // checksum mismatch it would cause.
        return output.finish(entry.crc);
    }

}

Result<void> decode_entry(ZipArchive const& archive, ZipEntry const& entry, ByteTarget& target, OutputBuffers& buffers,
    InflateBackend inflate, CoreBudget* cores)
{
    auto data = TRY(archive.entry_data(entry));
    return decode_data(data, entry, target, buffers, inflate, cores);
}

Result<void> write_entry_data(std::span<std::uint8_t const> data, ZipEntry const& entry, int fd, OutputBuffers& buffers,
    std::stop_token stop, InflateBackend inflate)
{
    FileTarget target(fd, std::move(stop));
    return decode_data(data, entry, target, buffers, inflate, nullptr);
}

Result<void> decode_entry(ZipArchive const& archive, ZipEntry const& entry, ByteTarget& target, InflateBackend inflate)
{
    OutputBuffers buffers;
    return decode_entry(archive, entry, target, buffers, inflate);
}

Result<void> write_entry_file(ZipArchive const& archive, ZipEntry const& entry, std::string const& path,
    OutputBuffers& buffers, InflateBackend inflate, std::stop_token stop, CoreBudget* cores)
{
    // Refuse an entry we cannot open before touching the file system.
    TRY(archive.entry_data(entry));
    // O_TRUNC discards any old content here, so a decoding failure further down leaves a partial
    // file, not the previous one.
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file)
        return Error { system_text(errno) };
    FileTarget target(file.get(), std::move(stop));
    TRY(decode_entry(archive, entry, target, buffers, inflate, cores));
    // Some file systems report a failed write only at close, so its result counts. release() comes
    // first so that the handle does not close the same descriptor again.
    if (::close(file.release()) != 0)
        return Error { system_text(errno) };
    return {};
}

}
