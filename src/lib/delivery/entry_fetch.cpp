/*
 * Replaces files under a root with entries of a remote Zip archive, fetching only the byte ranges
 * that hold them where it can. fetch_files turns paths into entries, then fetch_entries_by_range
 * groups these into stretches, receives one stretch at a time into a scratch file through
 * PartReader and writes its entries from there. Without known entries or size, or when the server
 * answers with the whole body, the archive is downloaded in full and the same paths are written
 * from it.
 */
#include "lib/delivery/entry_fetch.hpp"

#include "common/saturating.hpp"
#include "lib/delivery/download_file.hpp"
#include "lib/delivery/part_check.hpp"
#include "lib/delivery/partial_file.hpp"
#include "lib/installation/archive_listing.hpp"

#include <algorithm>
#include <unordered_map>

namespace orvane {

namespace {

    // Entries closer than this are fetched in one request: a few wasted
    // bytes cost less than another round trip.
    constexpr std::uint64_t largest_gap = 16 * 1024;

    // Bytes [first, end) of the archive and the wanted entries inside them.
    struct Stretch {
        std::uint64_t first { 0 };
        std::uint64_t end { 0 };
        std::vector<std::size_t> wanted;
    };

    // Receives one part into the scratch file; anything but exactly the
    // part asked for stops the transfer.
    class PartReader final : public ResponseReader {
    public:
        PartReader(PartialFile& file, std::uint64_t first, std::uint64_t last, std::uint64_t total,
            std::function<void(std::uint64_t)> on_bytes)
            : m_file(file)
            , m_first(first)
            , m_last(last)
            , m_total(total)
            , m_on_bytes(std::move(on_bytes))
        {
        }

        // Returns nothing, so it only records a verdict, which on_body turns into an error at the
        // first bytes. A 2xx status other than 206 is kept apart from failures because fetch_files
        // answers it with a full download.
        void on_head(ResponseHead const& head) override
        {
            if (head.status >= 200 && head.status <= 299 && head.status != 206) {
                m_whole_body = true;
                return;
            }
            if (head.status != 206) {
                m_failure = status_text(head.status, head.reason);
                return;
            }
            auto const range = asked_part(head, m_first, m_total);
            // asked_part is not given the last byte, so the end is compared here: 100-149 in
            // answer to 100-199 is refused.
            if (!range || range->last != m_last)
                m_failure = unasked_range;
        }

        Result<void> on_body(std::span<char const> bytes) override
        {
            if (m_whole_body)
                return Error { "whole body" };
            if (m_failure)
                return Error { *m_failure };
            // The stored size stays within expected(), so the subtraction does not wrap. For bytes
            // 100 to 199 with 60 stored, a chunk of 40 fits and one of 41 fails before being
            // appended.
            if (bytes.size() > expected() - m_file.size()) {
                m_failure = longer_than_announced;
                return Error { *m_failure };
            }
            if (auto stored = m_file.append(bytes); !stored) {
                m_failure = stored.error().message;
                return stored;
            }
            m_on_bytes(bytes.size());
            return {};
        }

        bool whole_body() const { return m_whole_body; }
        std::optional<std::string> const& failure() const { return m_failure; }
        bool complete() const { return m_file.size() == expected(); }

    private:
        std::uint64_t expected() const { return m_last - m_first + 1; }

        PartialFile& m_file;
        std::uint64_t m_first;
        std::uint64_t m_last;
        std::uint64_t m_total;
        std::function<void(std::uint64_t)> m_on_bytes;
        bool m_whole_body { false };
        std::optional<std::string> m_failure;
    };

    // An empty scratch file: one a crashed job left is of no use to anyone.
    Result<PartialFile> fresh_scratch(FetchScratch const& scratch)
    {
        PartialFile::discard(scratch.folder, scratch.name);
        return PartialFile::create(scratch.folder, scratch.name);
    }

    // The scratch file goes when the fetch ends, however it ends.
    struct ScratchRemoval {
        PartialFile& file;
        // Also runs on the early returns of TRY. An instance must be declared after its
        // PartialFile, so that it is destroyed while that object still exists.
        ~ScratchRemoval() { file.remove(); }
    };

    // Where each wanted entry's bytes end: at the next local header above
    // its own, or at the directory.
    Result<std::vector<Stretch>> stretches_of(RemoteEntries const& remote, std::vector<EntryToFetch> const& wanted)
    {
        // Every entry's start counts, wanted or not, since an unwanted neighbour also marks where
        // a wanted entry's bytes end.
        std::vector<std::uint64_t> starts;
        starts.reserve(remote.entries.size() + 1);
        for (auto const& entry : remote.entries)
            starts.push_back(entry.local_header_offset);
        starts.push_back(remote.directory_offset);
        std::sort(starts.begin(), starts.end());

        std::vector<std::size_t> order(wanted.size());
        for (std::size_t index = 0; index < order.size(); ++index)
            order[index] = index;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return wanted[a].entry.local_header_offset < wanted[b].entry.local_header_offset;
        });

        std::vector<Stretch> stretches;
        for (std::size_t const index : order) {
            std::uint64_t const first = wanted[index].entry.local_header_offset;
            // Looks for a start strictly above, so entries sharing an offset do not give an empty
            // stretch. That keeps end above first, which the later end - 1 depends on.
            auto const next = std::upper_bound(starts.begin(), starts.end(), first);
            if (next == starts.end() || *next > remote.archive_size)
                return Error { "invalid Zip archive: the bytes of entry \"" + wanted[index].entry.name
                    + "\" lie outside the file" };
            // With starts 0, 500 and 10500 and the directory at 50500, wanting the first and third
            // gives [0, 500) and [10500, 50500). As 10500 is within 500 + 16384, they merge into
            // [0, 50500). Comparing with the last stretch is enough because the offsets are
            // sorted.
            if (!stretches.empty() && first <= saturating_add(stretches.back().end, largest_gap)) {
                stretches.back().end = std::max(stretches.back().end, *next);
                stretches.back().wanted.push_back(index);
            } else {
                stretches.push_back({ first, *next, { index } });
            }
        }
        return stretches;
    }

}

// Results follow the order of paths, one for each, and the first path without a file entry fails
// the whole call. In fetch_files that happens before a range request goes out.
Result<std::vector<EntryToFetch>> entries_writing(
    std::vector<std::string> const& paths, std::vector<zip::ZipEntry> const& entries, std::string const& file_name)
{
    std::unordered_map<std::string, std::size_t> by_path;
    // Only the places matter here, and they do not depend on the folder.
    for (auto const& placed : place_archive_entries(entries, "/", file_name)) {
        if (!placed.listed.folder)
            by_path.emplace(placed.listed.path, placed.index);
    }
    std::vector<EntryToFetch> wanted;
    wanted.reserve(paths.size());
    for (auto const& path : paths) {
        auto const found = by_path.find(path);
        if (found == by_path.end())
            return Error { "The archive no longer holds " + path };
        wanted.push_back({ path, entries[found->second] });
    }
    return wanted;
}

// Files are replaced stretch by stretch, so an error or NotHonoured can come after some are
// already written. An empty wanted list sends no request and returns Written.
Result<RangeFetch> fetch_entries_by_range(HttpClient& client, RemoteEntries const& remote,
    std::vector<EntryToFetch> const& wanted, ReplacementRoot const& root, FetchScratch const& scratch,
    FetchListener const& listener, TransferLimits const& limits, CreatedPaths* created)
{
    auto stretches = TRY(stretches_of(remote, wanted));
    FetchProgress progress { 0, 0, 0, wanted.size() };
    for (auto const& stretch : stretches)
        progress.bytes_total += stretch.end - stretch.first;
    if (listener)
        listener(progress);

    PartialFile file = TRY(fresh_scratch(scratch));
    ScratchRemoval const removal { file };

    zip::OutputBuffers buffers;
    for (auto const& stretch : stretches) {
        // PartReader measures what it has received by the file's size, so each stretch has to
        // start from an empty file.
        TRY(file.restart());
        // A range names its last byte inclusively while end is exclusive: [0, 500) is asked for as
        // 0-499.
        std::uint64_t const last = stretch.end - 1;
        PartReader reader(file, stretch.first, last, remote.archive_size, [&](std::uint64_t count) {
            progress.bytes_done += count;
            if (listener)
                listener(progress);
        });
        TransferOutcome const outcome = client.get(remote.url, reader, limits,
            RangeRequest { std::to_string(stretch.first) + "-" + std::to_string(last), {} });
        // The order of these checks matters. Cancellation comes first so that it does not lead to
        // a full download. The reader's verdict comes before the remaining outcomes because its
        // refusal in on_body is what stopped the transfer, and its text names the cause.
        if (outcome.failure == TransferOutcome::Failure::Cancelled)
            return Error { outcome.description };
        if (reader.whole_body())
            return RangeFetch::NotHonoured;
        if (reader.failure())
            return Error { *reader.failure() };
        if (outcome.failure == TransferOutcome::Failure::DuringBody)
            return Error { "Chunk read error: " + outcome.description };
        if (outcome.failure != TransferOutcome::Failure::None)
            return Error { outcome.description };
        if (!reader.complete())
            return Error { "Chunk read error: the archive ended early" };

        FileView const view = TRY(file.view());
        for (std::size_t const index : stretch.wanted) {
            // The copy's offset is made relative to the view, which begins at the stretch's first
            // byte: in a stretch from 10500, a header at 10800 becomes 300. The caller's list
            // keeps its archive offsets.
            zip::ZipEntry entry = wanted[index].entry;
            entry.local_header_offset -= stretch.first;
            auto data = TRY(zip::entry_data_in(view.bytes(), entry));
            TRY(replace_with_entry(root, wanted[index].path, data, entry, buffers, limits.stop, created));
            ++progress.files_done;
            if (listener)
                listener(progress);
        }
    }
    return RangeFetch::Written;
}

Result<void> write_entries_from_archive(std::span<std::uint8_t const> archive, std::vector<EntryToFetch> const& wanted,
    ReplacementRoot const& root, FetchListener const& listener, std::stop_token stop, CreatedPaths* created)
{
    // The bytes are already at hand, so done equals total from the start and only files_done
    // moves, with the first report after the first file.
    FetchProgress progress { archive.size(), archive.size(), 0, wanted.size() };
    zip::OutputBuffers buffers;
    for (auto const& file : wanted) {
        auto data = TRY(zip::entry_data_in(archive, file.entry));
        TRY(replace_with_entry(root, file.path, data, file.entry, buffers, stop, created));
        ++progress.files_done;
        if (listener)
            listener(progress);
    }
    return {};
}

namespace {

    Result<std::vector<EntryToFetch>> fetch_whole_archive(HttpClient& client, ArchiveSource const& source,
        std::vector<std::string> const& paths, ReplacementRoot const& root, FetchScratch const& scratch,
        FetchReporting const& reporting, TransferPolicy const& policy, std::stop_token stop, CreatedPaths* created)
    {
        PartialFile file = TRY(fresh_scratch(scratch));
        ScratchRemoval const removal { file };
        TRY(download_file(client, source.url, file, std::nullopt, reporting.download, policy, stop));
        // Locals are destroyed in reverse order, so the view is gone before removal deletes the
        // file under it.
        FileView const view = TRY(file.view());
        auto archive = TRY(zip::ZipArchive::open(view.bytes()));
        // Looked up in the received archive's own directory, not in source.look, so that the
        // offsets belong to the bytes just downloaded.
        auto wanted = TRY(entries_writing(paths, archive.entries(), source.file_name));
        TRY(write_entries_from_archive(view.bytes(), wanted, root, reporting.files, stop, created));
        return wanted;
    }

}

Result<std::vector<EntryToFetch>> fetch_files(HttpClient& client, ArchiveSource const& source,
    std::vector<std::string> const& paths, ReplacementRoot const& root, FetchScratch const& scratch,
    FetchReporting const& reporting, TransferPolicy const& policy, std::stop_token stop, CreatedPaths* created)
{
    RemoteArchive const& look = source.look;
    if (!look.entries || !look.size)
        return fetch_whole_archive(client, source, paths, root, scratch, reporting, policy, stop, created);
    auto wanted = TRY(entries_writing(paths, *look.entries, source.file_name));
    RangeFetch const fetched
        = TRY(fetch_entries_by_range(client, { source.url, *look.size, look.directory_offset, *look.entries }, wanted,
            root, scratch, reporting.files, { policy.stall_time, stop }, created));
    // Earlier stretches may already be written; the full download writes every path again and
    // counts files from zero. The first scratch file was removed when the range fetch returned.
    if (fetched == RangeFetch::NotHonoured)
        return fetch_whole_archive(client, source, paths, root, scratch, reporting, policy, stop, created);
    return wanted;
}

}
