#pragma once

#include "common/result.hpp"
#include "lib/delivery/download_progress.hpp"
#include "lib/delivery/http_client.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace orvane {

class PartialFile;

// How a job's transfers deal with silence and with an archive transfer that
// ends early. The program reads no settings: these defaults are what it
// uses; tests shorten them.
struct TransferPolicy {
    // No byte for this long ends a transfer as if the connection dropped.
    std::chrono::milliseconds stall_time { default_stall_time };
    // The pause before each further attempt at an archive that ended early;
    // one attempt more than there are pauses.
    std::vector<std::chrono::milliseconds> resume_pauses { std::chrono::seconds(1), std::chrono::seconds(2),
        std::chrono::seconds(4), std::chrono::seconds(8) };
};

// Which archive the bytes on disk belong to: the whole body's length (0 when
// the server named none) and the validator that can guard a Range request
// for the rest (empty when the server sent none).
struct ArchiveIdentity {
    std::uint64_t total { 0 };
    std::string validator;

    bool operator==(ArchiveIdentity const&) const = default;
};

// How the transfer is going, for people: told about once a second.
struct TransferStats {
    std::uint64_t received { 0 };
    std::uint64_t total { 0 };
    // Smoothed over a few seconds, so the time left does not jump.
    double bytes_per_second { 0.0 };
    std::optional<double> seconds_left;
    // Whole seconds since the last byte; 0 while bytes flow.
    std::uint64_t stalled_seconds { 0 };
    std::size_t attempt { 1 };
    std::size_t attempts { 1 };
};

// What download_file tells as it goes; called on the job's thread.
class DownloadListener {
public:
    virtual ~DownloadListener() = default;
    // A whole body begins (the first answer, or a server that starts over):
    // from now on the file holds this archive's bytes.
    virtual void on_archive(ArchiveIdentity const&) { }
    // Bytes were appended: the file now holds `bytes_in_file`. Told after
    // every write, so it must be cheap.
    virtual void on_stored(std::uint64_t /*bytes_in_file*/) { }
    // The file is about to be emptied for a body that starts over: whatever
    // reads it must have stopped when this returns.
    virtual void before_restart() { }
    // A thinned progress report of the download phase.
    virtual void on_progress(ProgressReport const&) { }
    virtual void on_transfer(TransferStats const&) { }
};

// Downloads the archive at `url` into `file`, continuing after the bytes
// already in it when `resume` says which archive they belong to. Only a 2xx
// answer is an archive: any other status ends the download with
// "The archive address answered <status> <reason>". A transfer that ends
// early (reset, short body, stall) is asked again for the rest with Range
// guarded by If-Range; a 206 counts only when its Content-Range starts at
// the bytes on disk, stays within the total first announced, and is followed
// by exactly its length; a 200 starts over. The download is complete only
// when the file holds the announced total, and fails when a body runs past
// it. Fails with the client's description when the first request got no
// response, "Chunk read error: " and the description (or the stall text)
// when the attempts are used up, and the client's cancel text once `stop`
// is requested. Blocking; runs on the job's thread with the job's client.
Result<void> download_file(HttpClient& client, std::string const& url, PartialFile& file,
    std::optional<ArchiveIdentity> const& resume, DownloadListener& listener, TransferPolicy const& policy = {},
    std::stop_token stop = {});

// "The archive address answered 404 Not Found".
std::string status_text(long status, std::string const& reason);

}
