// Our side of the verify benchmark: lists what the archive put into the
// product folder (as the installation's list holds it), then checks every
// file of the folder against that list and prints how long the check took.

#include "common/handle.hpp"
#include "lib/installation/archive_listing.hpp"
#include "lib/installation/verify_files.hpp"
#include "lib/zip/entry_target.hpp"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void close_fd(int fd) { ::close(fd); }
using FileDescriptor = orvane::Handle<int, close_fd, -1>;

// Mapped, not read: only the central directory's pages are touched, so the
// archive's bytes do not crowd the product's files out of the page cache.
class MappedFile {
public:
    explicit MappedFile(char const* path)
    {
        FileDescriptor file(::open(path, O_RDONLY | O_CLOEXEC));
        struct stat info { };
        if (!file || ::fstat(file.get(), &info) != 0 || info.st_size == 0)
            return;
        void* mapped = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, file.get(), 0);
        if (mapped == MAP_FAILED)
            return;
        m_bytes = { static_cast<std::uint8_t const*>(mapped), static_cast<std::size_t>(info.st_size) };
    }
    ~MappedFile()
    {
        if (!m_bytes.empty())
            ::munmap(const_cast<std::uint8_t*>(m_bytes.data()), m_bytes.size());
    }
    MappedFile(MappedFile const&) = delete;
    MappedFile& operator=(MappedFile const&) = delete;

    std::span<std::uint8_t const> bytes() const { return m_bytes; }

private:
    std::span<std::uint8_t const> m_bytes;
};

}

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_verify <archive.zip> <install folder> <archive file name>\n");
        return 2;
    }
    MappedFile const archive(argv[1]);
    if (archive.bytes().empty()) {
        std::perror(argv[1]);
        return 1;
    }
    auto entries = orvane::list_archive_entries(archive.bytes(), argv[2], argv[3]);
    if (!entries) {
        std::fprintf(stderr, "%s\n", entries.error().message.c_str());
        return 1;
    }
    orvane::InstallationList const list { "bench", {}, false, std::move(entries).value(), "" };
    std::string const product_folder = (std::filesystem::path(argv[2]) / orvane::zip::without_zip(argv[3])).string();

    auto const start = std::chrono::steady_clock::now();
    orvane::VerifyReport const report = orvane::verify_files(product_folder, list);
    std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
    std::printf("verify_files %.6f files %zu damaged %zu\n", took.count(), report.files, report.damaged.size());
    return report.damaged.empty() && report.files > 0 ? 0 : 1;
}
