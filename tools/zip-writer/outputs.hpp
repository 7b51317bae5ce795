/*
 * Declares the two destinations a ZipWriter can use: a growing byte vector and a buffered file.
 * Both report a logical position that counts every byte accepted so far, which the writer records
 * as header offsets and later passes back to patch().
 */
#pragma once

#include "zip_writer.hpp"

namespace orvane::zip_writer {

class MemoryOutput final : public Output {
public:
    void write(std::span<std::uint8_t const> bytes) override;
    void patch(std::uint64_t offset, std::span<std::uint8_t const> bytes) override;
    std::uint64_t position() const override { return m_bytes.size(); }
    Result<void> status() const override { return {}; }
    // Moves the bytes out, so call it last; position() means nothing for the archive afterwards.
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Buffers writes and sends them to the file in large pieces; the first
// system error sticks and is reported by status().
class FileOutput final : public Output {
public:
    static Result<std::unique_ptr<FileOutput>> open(std::string const& path);
    ~FileOutput() override;

    void write(std::span<std::uint8_t const> bytes) override;
    void patch(std::uint64_t offset, std::span<std::uint8_t const> bytes) override;
    std::uint64_t position() const override { return m_flushed + m_buffer.size(); }
    Result<void> status() const override;
    Result<void> close();

private:
    explicit FileOutput(int fd, std::string path);
    void flush();
    void fail(char const* what);

    int m_fd;
    std::string m_path;
    std::vector<std::uint8_t> m_buffer;
    // File offset at which m_buffer begins; patch() compares against it to choose between buffer
    // and file.
    std::uint64_t m_flushed { 0 };
    std::optional<std::string> m_error;
};

}
