/*
 * Keeps a map of paused downloads, keyed by download id, in step with a JSON file. The public
 * calls that use the map take m_mutex and then call load, which reads the file the first time
 * only. Changes are made in the map and then written out whole by save. The private helpers expect
 * the lock to be held already. The three journal methods take no lock and work only on journals in
 * the record's folder, which is why `discard` and `remove` can call them while holding it.
 */
#include "lib/delivery/unfinished_downloads.hpp"

#include "common/atomic_replace.hpp"
#include "common/small_file.hpp"
#include "lib/delivery/partial_file.hpp"
#include "lib/installation/created_removal.hpp"

#include <nlohmann/json.hpp>
#include <system_error>

namespace orvane {

namespace {

    using nlohmann::json;

    // Far above any honest record (an entry is a few hundred bytes); a file
    // past it is not ours.
    constexpr std::size_t largest_record = 4 * 1024 * 1024;

    constexpr char const* damaged_entries
        = "Some unfinished downloads could not be continued: their record was damaged and they were dropped.";
    constexpr char const* damaged_file = "The record of unfinished downloads could not be read; it was set aside as ";

    bool is_text(json const& entry, char const* key)
    {
        auto const found = entry.find(key);
        return found != entry.end() && found->is_string();
    }

    // The partial file's name is made from it, so it must stay one name.
    bool is_plain_name(std::string const& name)
    {
        return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
            && name.find('\0') == std::string::npos && name.size() <= 255;
    }

    std::optional<UnfinishedDownload> entry_from(json const& entry)
    {
        if (!entry.is_object())
            return std::nullopt;
        // The types are checked first because the get calls below would throw on a value of
        // another type.
        for (char const* key :
            { "downloadId", "productCode", "productName", "tag", "installDir", "archiveName", "validator" })
            if (!is_text(entry, key))
                return std::nullopt;
        // A negative or fractional total, such as -1 or 1.5, drops the entry instead of being
        // converted to some other number.
        auto const total = entry.find("total");
        if (total == entry.end() || !total->is_number_unsigned())
            return std::nullopt;
        UnfinishedDownload download { entry.at("downloadId").get<std::string>(),
            entry.at("productCode").get<std::string>(), entry.at("productName").get<std::string>(),
            entry.at("tag").get<std::string>(), entry.at("installDir").get<std::string>(),
            entry.at("archiveName").get<std::string>(),
            { total->get<std::uint64_t>(), entry.at("validator").get<std::string>() } };
        // Folder and name later decide which files are removed, so a relative folder or a name
        // like "../a" is refused. An empty product name, tag or validator passes, and so does a
        // total of 0.
        if (download.download_id.empty() || download.product_code.empty()
            || !std::filesystem::path(download.install_dir).is_absolute() || !is_plain_name(download.archive_name))
            return std::nullopt;
        return download;
    }

    json json_of(UnfinishedDownload const& download)
    {
        return { { "downloadId", download.download_id }, { "productCode", download.product_code },
            { "productName", download.product_name }, { "tag", download.tag }, { "installDir", download.install_dir },
            { "archiveName", download.archive_name }, { "total", download.archive.total },
            { "validator", download.archive.validator } };
    }

}

void UnfinishedDownloads::load()
{
    if (m_loaded)
        return;
    // Set before the read, so a damaged record is handled and warned about once, not again on each
    // later call.
    m_loaded = true;
    bool present = false;
    auto const text = read_small_file(m_file, largest_record, present);
    if (!present)
        return;
    // With exceptions turned off, malformed text gives a discarded value, which the test below
    // treats like a document of the wrong shape.
    json document = text ? json::parse(*text, nullptr, false) : json();
    auto const downloads = document.is_object() ? document.find("downloads") : document.end();
    if (!text || document.is_discarded() || !document.is_object() || downloads == document.end()
        || !downloads->is_array()) {
        // Kept for whoever wants to look at it; a new record starts empty.
        std::filesystem::path aside = m_file;
        aside += ".damaged";
        std::error_code ignored;
        std::filesystem::rename(m_file, aside, ignored);
        m_warnings.push_back(std::string(damaged_file) + aside.filename().string());
        return;
    }
    bool dropped = false;
    for (json const& entry : *downloads) {
        auto download = entry_from(entry);
        // The first entry wins: a later one with the same id, or with the same folder and archive
        // name, is dropped, because two entries would share one partial file.
        if (!download || m_entries.contains(download->download_id)
            || claims_unlocked(download->install_dir, download->archive_name)) {
            dropped = true;
            continue;
        }
        // The key is copied before the record is moved from, since a pair builds its first member
        // first.
        m_entries.emplace(download->download_id, std::move(*download));
    }
    // Writing the record back without the dropped entries keeps the next start from finding them
    // and warning again.
    if (dropped) {
        m_warnings.push_back(damaged_entries);
        (void)save();
    }
}

// Compares folder and archive name as plain strings against the other entries. `except_id` lets a
// download pass over its own entry when it claims again. The caller holds m_mutex.
bool UnfinishedDownloads::claims_unlocked(
    std::string const& install_dir, std::string const& archive_name, std::string const& except_id) const
{
    for (auto const& [id, entry] : m_entries)
        if (id != except_id && entry.install_dir == install_dir && entry.archive_name == archive_name)
            return true;
    return false;
}

// Builds the whole document from the map, so a change must be in the map before this is called.
// The caller holds m_mutex.
Result<void> UnfinishedDownloads::save()
{
    json downloads = json::array();
    for (auto const& [id, entry] : m_entries)
        downloads.push_back(json_of(entry));
    // The replacement returns 0 on success and otherwise an errno value, which becomes the error's
    // text.
    if (int const error_number
        = replace_file_atomically(m_file, json { { "downloads", std::move(downloads) } }.dump(2));
        error_number != 0)
        return Error { "Could not record the unfinished download: " + std::generic_category().message(error_number) };
    return {};
}

UnfinishedDownloads::Listing UnfinishedDownloads::list()
{
    std::lock_guard lock(m_mutex);
    load();
    Listing listing;
    for (auto const& [id, entry] : m_entries) {
        std::uint64_t received = PartialFile::size_on_disk(entry.install_dir, entry.archive_name).value_or(0);
        // A total of 0 skips this check. With a total of 100, 120 bytes on disk are discarded and
        // the card shows 0, while exactly 100 are kept as received.
        if (entry.archive.total != 0 && received > entry.archive.total) {
            PartialFile::discard(entry.install_dir, entry.archive_name);
            received = 0;
        }
        listing.downloads.push_back({ entry, received });
    }
    // Takes the warnings and leaves the member empty, so the next listing does not repeat them.
    listing.warnings = std::exchange(m_warnings, {});
    return listing;
}

std::optional<UnfinishedDownload> UnfinishedDownloads::find(std::string const& download_id)
{
    std::lock_guard lock(m_mutex);
    load();
    auto const found = m_entries.find(download_id);
    if (found == m_entries.end())
        return std::nullopt;
    // A copy, so the caller holds nothing that points into the map once the lock is released.
    return found->second;
}

Result<bool> UnfinishedDownloads::claim(UnfinishedDownload const& download)
{
    std::lock_guard lock(m_mutex);
    load();
    // Its own id is excepted, so a download that continues can claim its partial file again.
    if (claims_unlocked(download.install_dir, download.archive_name, download.download_id))
        return false;
    m_entries.insert_or_assign(download.download_id, download);
    if (auto saved = save(); !saved) {
        m_entries.erase(download.download_id);
        return saved.error();
    }
    return true;
}

void UnfinishedDownloads::discard(std::string const& download_id, ClaimedElsewhere const& claimed_elsewhere)
{
    std::lock_guard lock(m_mutex);
    load();
    auto const found = m_entries.find(download_id);
    if (found == m_entries.end())
        return;
    // This refers into the map, so the entry is erased last. The journal likewise has to be read
    // by unpacked_by before forget_unpacked removes it. The lock is held throughout, so
    // `claimed_elsewhere` must not call a method here that locks m_mutex.
    UnfinishedDownload const& download = found->second;
    remove_created_paths(download.install_dir, unpacked_by(download), claimed_elsewhere);
    PartialFile::discard(download.install_dir, download.archive_name);
    forget_unpacked(download_id);
    m_entries.erase(found);
    (void)save();
}

Result<CreatedJournal> UnfinishedDownloads::start_journal(UnfinishedDownload const& download)
{
    // The journal lives in the same folder as the record file and is found again by the download
    // id.
    return CreatedJournal::start(m_file.parent_path(), download.download_id, download.install_dir);
}

std::vector<std::filesystem::path> UnfinishedDownloads::unpacked_by(UnfinishedDownload const& download) const
{
    return CreatedJournal::read(m_file.parent_path(), download.download_id, download.install_dir);
}

// Must not lock m_mutex: `discard` and `remove` call it with the mutex held, and std::mutex cannot
// be locked twice by one thread.
void UnfinishedDownloads::forget_unpacked(std::string const& download_id) const
{
    CreatedJournal::remove(m_file.parent_path(), download_id);
}

UnfinishedDownloadsAnswer listing_answer(UnfinishedDownloads::Listing const& listing)
{
    UnfinishedDownloadsAnswer answer { {}, listing.warnings };
    // Cards keep the listing's order, which is the map's order by download id.
    for (PausedDownload const& paused : listing.downloads) {
        UnfinishedDownload const& download = paused.download;
        answer.downloads.push_back({ download.download_id, download.product_code, download.product_name, download.tag,
            download.install_dir, paused.received, download.archive.total });
    }
    return answer;
}

Result<void> UnfinishedDownloads::put(UnfinishedDownload const& download)
{
    std::lock_guard lock(m_mutex);
    load();
    auto const found = m_entries.find(download.download_id);
    // Putting an identical record again returns without writing to disk.
    if (found != m_entries.end() && found->second == download)
        return {};
    m_entries.insert_or_assign(download.download_id, download);
    return save();
}

void UnfinishedDownloads::remove(std::string const& download_id)
{
    std::lock_guard lock(m_mutex);
    load();
    // The journal goes even when no entry has this id; the record file is rewritten only if an
    // entry was erased.
    forget_unpacked(download_id);
    if (m_entries.erase(download_id) > 0)
        (void)save();
}

}
