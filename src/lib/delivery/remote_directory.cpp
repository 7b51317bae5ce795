/*
 * Learns an archive's size and entry list over HTTP before its body is downloaded, and does the
 * sums on free space. look_at_archive() asks for the tail through fetch_range(), locates the
 * directory, fetches the front part the tail lacks and parses the joined bytes. A step that fails
 * returns what is known so far, so a caller must expect a size without entries, or neither.
 */
#include "lib/delivery/remote_directory.hpp"

#include "common/saturating.hpp"
#include "lib/delivery/part_check.hpp"
#include "lib/zip/central_directory.hpp"
#include "lib/zip/entry_target.hpp"
#include "lib/zip/free_space.hpp"

namespace orvane {

namespace {

    // A directory past this is read by the extraction, not ahead of it:
    // the look must not cost memory that grows with the product.
    constexpr std::uint64_t largest_directory = 32 * 1024 * 1024;

    // Collects one ranged answer in memory; any other answer is dropped as
    // soon as its head shows it.
    class RangeCollector final : public ResponseReader {
    public:
        explicit RangeCollector(std::uint64_t cap)
            : m_cap(cap)
        {
        }

        void on_head(ResponseHead const& head) override { m_head = head; }

        Result<void> on_body(std::span<char const> bytes) override
        {
            // on_head() cannot return an error, so a wrong status is refused here, at the first
            // body bytes.
            if (m_head.status != 206)
                return Error { "not a range" };
            // m_bytes never outgrows m_cap, so the subtraction cannot wrap: with a cap of 100 and
            // 90 bytes held, 10 more pass and 11 are refused.
            if (bytes.size() > m_cap - m_bytes.size())
                return Error { "range too long" };
            m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
            return {};
        }

        ResponseHead const& head() const { return m_head; }
        std::vector<std::uint8_t>& bytes() { return m_bytes; }

    private:
        std::uint64_t m_cap;
        ResponseHead m_head;
        std::vector<std::uint8_t> m_bytes;
    };

    struct Fetched {
        ContentRange span;
        std::vector<std::uint8_t> bytes;
    };

    // One Range request whose answer must be exactly the range asked for
    // (`first` none: the last `count` bytes).
    std::optional<Fetched> fetch_range(HttpClient& client, std::string const& url, TransferLimits const& limits,
        RangeRequest const& range, std::uint64_t cap, std::optional<std::uint64_t> first, ResponseHead& head,
        bool& cancelled)
    {
        RangeCollector collector(cap);
        TransferOutcome const outcome = client.get(url, collector, limits, range);
        // Copied out before any return, because the caller reads the status and length of a failed
        // answer too.
        head = collector.head();
        cancelled = outcome.failure == TransferOutcome::Failure::Cancelled;
        if (outcome.failure != TransferOutcome::Failure::None)
            return std::nullopt;
        auto const span = asked_part(head, first, std::nullopt);
        // The bytes are counted as well, since the head may carry no Content-Length to compare. A
        // range without a total is refused, so callers may dereference span.total.
        if (!span || !span->total || collector.bytes().size() != span->last - span->first + 1)
            return std::nullopt;
        return Fetched { *span, std::move(collector.bytes()) };
    }

}

std::uint64_t unpacked_size(std::vector<zip::ZipEntry> const& entries)
{
    std::uint64_t total = 0;
    // The sizes are the archive's own claims. A sum past 64 bits stays at the maximum instead of
    // wrapping to a small figure that check_room() would let pass.
    for (zip::ZipEntry const& entry : entries)
        if (!zip::is_folder(entry.name) && !zip::escapes(zip::without_zip(entry.name)))
            total = saturating_add(total, entry.uncompressed_size);
    return total;
}

Result<RemoteArchive> look_at_archive(HttpClient& client, std::string const& url, TransferLimits const& limits)
{
    RemoteArchive archive;
    ResponseHead head;
    bool cancelled = false;
    auto tail = fetch_range(client, url, limits, RangeRequest::last(zip::end_records_reach), zip::end_records_reach,
        std::nullopt, head, cancelled);
    if (cancelled)
        return Error { transfer_cancelled };
    if (!tail) {
        // A 200 means the server ignored Range, and its announced length is that of the whole
        // archive. After any other failed answer the size stays unknown.
        if (head.status == 200)
            archive.size = head.announced_length;
        return archive;
    }
    archive.size = *tail->span.total;
    zip::ArchiveWindow window { tail->bytes, tail->span.first, *tail->span.total };
    // The end records close the archive, so a range that stops short of its last byte is not
    // searched for them.
    if (tail->span.last + 1 != *tail->span.total)
        return archive;
    auto const where = zip::locate_central_directory(window);
    if (!where)
        return archive;
    // The tail holds the end records; a large directory lies before it.
    if (where->offset < window.base) {
        // With a tail that begins at byte 9000 and a directory at 7000, 2000 bytes are missing and
        // the request names 7000-8999, as a range's end is inclusive.
        std::uint64_t const missing = window.base - where->offset;
        if (missing > largest_directory)
            return archive;
        auto before = fetch_range(client, url, limits,
            { std::to_string(where->offset) + "-" + std::to_string(window.base - 1), {} }, missing, where->offset, head,
            cancelled);
        if (cancelled)
            return Error { transfer_cancelled };
        // Two different totals mean the archive changed between the requests, and parts of two
        // archives must not be joined.
        if (!before || *before->span.total != *tail->span.total)
            return archive;
        before->bytes.insert(before->bytes.end(), tail->bytes.begin(), tail->bytes.end());
        tail->bytes = std::move(before->bytes);
        window = { tail->bytes, where->offset, *tail->span.total };
    }
    auto entries = zip::read_central_directory(window, *where);
    if (entries) {
        archive.entries = std::move(entries.value());
        archive.directory_offset = where->offset;
    }
    return archive;
}

Result<void> check_room(std::string const& folder, std::uint64_t needed)
{
    auto const free = zip::free_bytes(folder);
    // A need of exactly the free bytes still passes.
    if (free && needed > *free)
        return Error { "not enough free space: downloading and unpacking need " + std::to_string(needed)
            + " bytes, the install folder's file system has " + std::to_string(*free) + " bytes free" };
    return {};
}

}
