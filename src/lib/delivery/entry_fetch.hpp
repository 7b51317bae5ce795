#pragma once

#include "common/result.hpp"
#include "lib/delivery/download_file.hpp"
#include "lib/delivery/http_client.hpp"
#include "lib/delivery/remote_directory.hpp"
#include "lib/installation/entry_replacement.hpp"
#include "lib/zip/zip_archive.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace orvane {

class CreatedPaths;

// One file to bring back from the archive: where it goes (relative to the
// product folder, as in an installation list) and the entry that holds it.
struct EntryToFetch {
    std::string path;
    zip::ZipEntry entry;
};

// Which archive entries write the given files of a product folder, found by
// the placing the installation list was made with. Fails naming the first
// file the archive no longer holds.
Result<std::vector<EntryToFetch>> entries_writing(
    std::vector<std::string> const& paths, std::vector<zip::ZipEntry> const& entries, std::string const& file_name);

// How far a fetch has come: bytes received of those to fetch, files written
// of those to write.
struct FetchProgress {
    std::uint64_t bytes_done { 0 };
    std::uint64_t bytes_total { 0 };
    std::size_t files_done { 0 };
    std::size_t file_count { 0 };

    // A bar from 0 to 100: the bytes take it to 85, the files the rest.
    double percentage() const
    {
        double const fetched
            = bytes_total == 0 ? 1.0 : static_cast<double>(bytes_done) / static_cast<double>(bytes_total);
        double const written
            = file_count == 0 ? 1.0 : static_cast<double>(files_done) / static_cast<double>(file_count);
        return fetched * 85.0 + written * 15.0;
    }
};
using FetchListener = std::function<void(FetchProgress const&)>;

// What fetching entries by Range works from: the archive's address, its
// size, every entry of its central directory and where that directory
// begins (an entry's bytes reach to the next entry's local header, or to
// the directory).
struct RemoteEntries {
    std::string url;
    std::uint64_t archive_size { 0 };
    std::uint64_t directory_offset { 0 };
    std::vector<zip::ZipEntry> const& entries;
};

// Where the fetched bytes wait while they are decoded: a partial file
// named after `name` in `folder`, removed when the fetch ends.
struct FetchScratch {
    std::string folder;
    std::string name;
};

enum class RangeFetch {
    // Every entry is written.
    Written,
    // The server answered with the whole body: nothing was written from it.
    NotHonoured,
};

// Fetches each entry's local header and data with a Range request (entries
// lying next to each other share one), received into the scratch file and
// checked like every part of an archive: exactly the bytes asked for, of
// an archive of the size the directory was read from; then decodes each with
// the extraction's reader and puts it in place with replace_with_entry. Files
// already in place stay when a later request fails. Fails with the server's
// status, the part-check texts, the client's description, or the reader's.
// Blocking; runs on the job's thread with the job's client.
Result<RangeFetch> fetch_entries_by_range(HttpClient& client, RemoteEntries const& remote,
    std::vector<EntryToFetch> const& wanted, ReplacementRoot const& root, FetchScratch const& scratch,
    FetchListener const& listener, TransferLimits const& limits, CreatedPaths* created = nullptr);

// Decodes the wanted entries from a whole archive's bytes and puts them in
// place, for a server that does not honour Range.
Result<void> write_entries_from_archive(std::span<std::uint8_t const> archive, std::vector<EntryToFetch> const& wanted,
    ReplacementRoot const& root, FetchListener const& listener, std::stop_token stop, CreatedPaths* created = nullptr);

// The archive files are brought back from.
struct ArchiveSource {
    std::string url;
    // The record's archive name, which places its entries.
    std::string file_name;
    // What a look at the archive told; without a directory the whole
    // archive is fetched.
    RemoteArchive const& look;
};

// How a fetch of files tells its progress: `files` while entries are
// fetched by Range and written, `download` while a whole archive arrives.
struct FetchReporting {
    FetchListener files;
    DownloadListener& download;
};

// Brings the files at `paths` (relative to the product folder) back from the
// archive: their entries by Range when the look read the directory and the
// server keeps honouring Range, otherwise the whole archive into the scratch
// file (removed at the end) and the wanted entries from it. The entries
// written, in the order of `paths`. Blocking; the job's thread and client.
Result<std::vector<EntryToFetch>> fetch_files(HttpClient& client, ArchiveSource const& source,
    std::vector<std::string> const& paths, ReplacementRoot const& root, FetchScratch const& scratch,
    FetchReporting const& reporting, TransferPolicy const& policy, std::stop_token stop,
    CreatedPaths* created = nullptr);

}
