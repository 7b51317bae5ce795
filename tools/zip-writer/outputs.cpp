/*
 * Implements an in-memory and a file-backed destination for archive bytes. The file version
 * collects writes in a buffer and flush() sends them with pwrite at explicit offsets, so patching
 * earlier bytes never moves the append point. Callers must end with close(), because the
 * destructor releases the descriptor without writing what is still buffered.
 */
#include "outputs.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orvane::zip_writer {

namespace {
    constexpr std::size_t flush_threshold = 1 << 20;
}

void MemoryOutput::write(std::span<std::uint8_t const> bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

void MemoryOutput::patch(std::uint64_t offset, std::span<std::uint8_t const> bytes)
{
    std::copy(bytes.begin(), bytes.end(), m_bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

Result<std::unique_ptr<FileOutput>> FileOutput::open(std::string const& path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return Error { path + ": " + std::strerror(errno) };
    return std::unique_ptr<FileOutput>(new FileOutput(fd, path));
}

FileOutput::FileOutput(int fd, std::string path)
    : m_fd(fd)
    , m_path(std::move(path))
{
    // The buffer is below the threshold before a write, so a piece of up to 1 MiB fits without
    // reallocation.
    m_buffer.reserve(flush_threshold * 2);
}

FileOutput::~FileOutput()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void FileOutput::fail(char const* what)
{
    if (!m_error)
        m_error = m_path + ": " + what + ": " + std::strerror(errno);
}

void FileOutput::flush()
{
    std::size_t done = 0;
    while (!m_error && done < m_buffer.size()) {
        ssize_t n
            = ::pwrite(m_fd, m_buffer.data() + done, m_buffer.size() - done, static_cast<off_t>(m_flushed + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail("write");
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Advances even after an error, so position() and later offsets stay consistent while the
    // sticky error suppresses further writes.
    m_flushed += m_buffer.size();
    m_buffer.clear();
}

void FileOutput::write(std::span<std::uint8_t const> bytes)
{
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    if (m_buffer.size() >= flush_threshold)
        flush();
}

void FileOutput::patch(std::uint64_t offset, std::span<std::uint8_t const> bytes)
{
    if (offset >= m_flushed) {
        std::copy(bytes.begin(), bytes.end(), m_buffer.begin() + static_cast<std::ptrdiff_t>(offset - m_flushed));
        return;
    }
    // The patched range may begin in the file and end in the buffer; flushing first puts all of it
    // in the file.
    flush();
    if (!m_error
        && ::pwrite(m_fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) != static_cast<ssize_t>(bytes.size()))
        fail("write");
}

Result<void> FileOutput::status() const
{
    if (m_error)
        return Error { *m_error };
    return {};
}

Result<void> FileOutput::close()
{
    flush();
    if (m_fd >= 0 && ::close(m_fd) != 0)
        fail("close");
    // Keeps the destructor from closing the descriptor a second time.
    m_fd = -1;
    return status();
}

}
