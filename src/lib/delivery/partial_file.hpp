#pragma once

#include "common/handle.hpp"
#include "common/result.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace orvane {

void close_descriptor(int fd);
using Descriptor = Handle<int, close_descriptor, -1>;
void unmap_view(std::span<std::uint8_t const> view);

// A read-only view of a whole file, for the extraction to read the archive
// from without copying it: its pages are the kernel's to drop, so the memory
// a job holds does not grow with the archive. Move-only.
class FileView {
public:
    FileView() = default;
    ~FileView();
    FileView(FileView&& other) noexcept;
    FileView& operator=(FileView&& other) noexcept;
    FileView(FileView const&) = delete;
    FileView& operator=(FileView const&) = delete;

    std::span<std::uint8_t const> bytes() const { return m_bytes; }

private:
    friend class PartialFile;
    explicit FileView(std::span<std::uint8_t const> bytes)
        : m_bytes(bytes)
    {
    }
    std::span<std::uint8_t const> m_bytes;
};

// The archive of one download as it arrives: `.<archive name>.part` in the
// install folder, so one file system holds the archive and the product and
// one free-space figure covers both. Never written through a link, never
// anything but a regular file of this user. Not thread-safe: one per job.
class PartialFile {
public:
    static std::string name_for(std::string const& archive_name) { return "." + archive_name + ".part"; }

    // A new, empty file; fails when anything at all already has the name.
    static Result<PartialFile> create(std::string const& folder, std::string const& archive_name);
    // The file an earlier job of the same download left.
    static Result<PartialFile> reopen(std::string const& folder, std::string const& archive_name);
    // The size of the file an earlier job left, without opening it for
    // writing; none when there is no such file of ours.
    static std::optional<std::uint64_t> size_on_disk(std::string const& folder, std::string const& archive_name);
    // Removes the file an earlier job left, if it is one of ours.
    static void discard(std::string const& folder, std::string const& archive_name);

    std::uint64_t size() const { return m_size; }
    std::string path() const;

    // Appends with plain writes. A full disk or a file size limit ends the
    // download with a text that says the download could not be saved.
    Result<void> append(std::span<char const> bytes);
    // Starts over empty, for a body that starts over: a new file under the
    // same name, so views of the old one keep their bytes until unmapped.
    Result<void> restart();
    // Makes what was written survive a power cut.
    void flush();
    // A view of the file as it is now.
    Result<FileView> view() const { return view(m_size); }
    // A view of the first `length` bytes, which may still be on their way.
    // Touching a page before its bytes were written kills the process
    // (SIGBUS): a reader must know what has arrived.
    Result<FileView> view(std::uint64_t length) const;
    // Removes the file, provided the name still refers to it.
    void remove();

private:
    PartialFile(Descriptor folder, Descriptor file, std::string name, std::string folder_path, std::uint64_t size)
        : m_folder(std::move(folder))
        , m_file(std::move(file))
        , m_name(std::move(name))
        , m_folder_path(std::move(folder_path))
        , m_size(size)
    {
    }

    Descriptor m_folder;
    Descriptor m_file;
    std::string m_name;
    std::string m_folder_path;
    std::uint64_t m_size { 0 };
};

}
