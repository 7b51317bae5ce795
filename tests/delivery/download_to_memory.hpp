#pragma once

#include "lib/delivery/download_file.hpp"
#include "lib/delivery/job_events.hpp"
#include "lib/delivery/partial_file.hpp"
#include "support/files.hpp"
#include "support/started_context.hpp"
#include "support/temp_folder.hpp"

#include <cstdint>
#include <vector>

namespace orvane::testing {

// The download step as the job runs it, into a partial file in a folder of
// its own, with the job's events; the file's bytes come back for checking.
inline Result<std::vector<std::uint8_t>> download_to_memory(HttpClient& client, std::string const& url,
    ProgressLabels const& labels, EventSink& events, TransferPolicy const& policy = {}, std::stop_token stop = {})
{
    TempFolder folder;
    auto file = PartialFile::create(folder.path().string(), "a.zip");
    if (!file)
        return file.error();
    JobEvents listener(events, labels);
    if (auto done = download_file(client, url, *file, std::nullopt, listener, policy, std::move(stop)); !done)
        return done.error();
    std::string const bytes = read_file(file->path());
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}
