/*
 * Keeps a line-based record of the paths a download created, so that a later process can read them
 * back. Starting a journal empties the file and writes three identifying lines: a format header,
 * the download id and the install folder. Recording appends one escaped relative path per line,
 * and reading returns paths only when those first three lines match what the caller asks for.
 * Writer and reader must therefore agree on the line order, the escaping and the normalised form
 * of the folder.
 */
#include "lib/delivery/created_journal.hpp"

#include "common/name_hash.hpp"
#include "common/small_file.hpp"
#include "lib/installation/installation_list.hpp"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orvane {

namespace {

    namespace fs = std::filesystem;

    constexpr std::string_view header = "orvane created paths 1";

    // Far above the journal of any product (a hundred thousand files take
    // a few megabytes); a larger file is not one this app wrote.
    constexpr std::uint64_t largest_journal = 256ull * 1024 * 1024;

    // Paths are bytes, not text: every byte that could end or break a line,
    // and the escape itself, is written as %XX.
    std::string escaped(std::string_view text)
    {
        static constexpr char digits[] = "0123456789ABCDEF";
        std::string out;
        out.reserve(text.size() + 1);
        for (unsigned char c : text) {
            // A newline becomes %0A and a percent sign %25, so a raw newline in the file can only
            // be a line end. Bytes from 0x80 up pass unchanged.
            if (c < 0x20 || c == 0x7F || c == '%') {
                out += '%';
                out += digits[c >> 4];
                out += digits[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
        return out;
    }

    int hex_value(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        // Upper case only, matching the digits that escaped writes.
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    std::optional<std::string> unescaped(std::string_view line)
    {
        std::string out;
        out.reserve(line.size());
        for (std::size_t at = 0; at < line.size(); ++at) {
            if (line[at] != '%') {
                out += line[at];
                continue;
            }
            // Both digits must lie within the line: "%4" has size 2, and 0 + 2 reaches it, so it
            // is refused.
            if (at + 2 >= line.size())
                return std::nullopt;
            int const high = hex_value(line[at + 1]);
            int const low = hex_value(line[at + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            at += 2;
        }
        // A decoded %00 would cut the path short wherever it is passed on as a C string, naming a
        // different file.
        if (out.find('\0') != std::string::npos)
            return std::nullopt;
        return out;
    }

    Error failure(int error_number)
    {
        return Error { "Could not record the unfinished download: " + std::generic_category().message(error_number) };
    }

    void write_all(int fd, std::string_view bytes)
    {
        while (!bytes.empty()) {
            ssize_t const written = ::write(fd, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR)
                continue;
            // The journal is a safety net for a crash; a full disk ends the
            // download itself soon enough with its own text.
            if (written <= 0)
                return;
            // A write may take only part of the bytes; the loop goes on with the rest.
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

}

// The id is hashed rather than used directly, so its characters and length do not shape the file
// name. The id itself is stored inside the file and checked on reading.
fs::path CreatedJournal::file_for(fs::path const& folder, std::string const& download_id)
{
    return folder / ("unfinished-download-" + name_hash(download_id) + ".created");
}

Result<CreatedJournal> CreatedJournal::start(
    fs::path const& folder, std::string const& download_id, std::string const& install_dir)
{
    fs::path const file = file_for(folder, download_id);
    // O_TRUNC drops the lines of an earlier attempt and O_APPEND puts each write at the end.
    // O_NOFOLLOW refuses a symbolic link with this name, and O_NONBLOCK keeps the open from
    // hanging on a FIFO that nobody reads.
    Descriptor fd(
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!fd)
        return failure(errno);
    // Whatever else has the name (a FIFO, a device) is not written to.
    struct stat status { };
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return failure(EEXIST);
    // Stored in normalised form because record computes relative paths against it and read
    // compares it exactly.
    std::string const folder_line = normal_path(install_dir);
    write_all(fd.get(), std::string(header) + '\n' + escaped(download_id) + '\n' + escaped(folder_line) + '\n');
    return CreatedJournal(std::move(fd), folder_line);
}

void CreatedJournal::record(fs::path const& path) const
{
    // True for a default-constructed journal, which has no file.
    if (!m_file)
        return;
    // With the install folder /games, the path /games/A/b is recorded as A/b.
    std::string const relative = fs::path(normal_path(path)).lexically_relative(m_install_dir).generic_string();
    if (!is_contained_relative_path(relative))
        return;
    // Path and newline go out together, so lines from different threads are not interleaved as
    // long as the kernel takes the write whole.
    write_all(m_file.get(), escaped(relative) + '\n');
}

std::vector<fs::path> CreatedJournal::read(
    fs::path const& folder, std::string const& download_id, std::string const& install_dir)
{
    bool present = false;
    auto const text = read_small_file(file_for(folder, download_id), largest_journal, present);
    // No journal, or one that could not be read, gives an empty list rather than an error.
    if (!text)
        return {};
    std::string const folder_line = normal_path(install_dir);
    std::vector<fs::path> paths;
    std::size_t line_number = 0;
    for (std::size_t begin = 0; begin < text->size();) {
        std::size_t const end = text->find('\n', begin);
        // A line the kill cut short is no path.
        if (end == std::string::npos)
            break;
        std::string_view const line = std::string_view(*text).substr(begin, end - begin);
        begin = end + 1;
        auto const value = unescaped(line);
        // The counter moves on for every complete line, and the continue statements inside the
        // switch go to the next line of the file.
        switch (line_number++) {
        case 0:
            if (line != header)
                return {};
            continue;
        case 1:
            // A line that did not decode is an empty optional, which is unequal to any string, so
            // it rejects the journal as well.
            if (value != download_id)
                return {};
            continue;
        case 2:
            if (value != folder_line)
                return {};
            continue;
        default:
            // A bad path line is skipped by itself and the lines after it still count. The check
            // is repeated here because the file may hold something record did not write.
            if (value && is_contained_relative_path(*value))
                paths.push_back(fs::path(folder_line) / *value);
        }
    }
    return paths;
}

// The result of unlink is ignored, so a journal that is already gone is no error.
void CreatedJournal::remove(fs::path const& folder, std::string const& download_id)
{
    ::unlink(file_for(folder, download_id).c_str());
}

}
