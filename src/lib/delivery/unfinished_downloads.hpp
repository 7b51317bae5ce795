#pragma once

#include "common/result.hpp"
#include "lib/delivery/created_journal.hpp"
#include "lib/delivery/download_file.hpp"
#include "lib/protocol/answers.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One download that has not finished: what a later start needs to show it
// as a paused card and to continue it from the partial file. It holds the
// product code, which asks the delivery service for a fresh address, so the
// record file is readable only by its user.
struct UnfinishedDownload {
    std::string download_id;
    std::string product_code;
    std::string product_name;
    std::string tag;
    std::string install_dir;
    std::string archive_name;
    ArchiveIdentity archive;

    bool operator==(UnfinishedDownload const&) const = default;
};

// A paused card: the record, and how many bytes of it are on disk.
struct PausedDownload {
    UnfinishedDownload download;
    std::uint64_t received { 0 };
};

// The record of unfinished downloads beside `config.json`, one entry per
// download id, replaced atomically on every change. Its content is data,
// never trusted: entries that are not well formed are dropped with a
// warning, and a file that is not a record at all is set aside (renamed,
// never deleted) with a warning. Thread-safe.
class UnfinishedDownloads {
public:
    explicit UnfinishedDownloads(std::filesystem::path file)
        : m_file(std::move(file))
    {
    }

    struct Listing {
        std::vector<PausedDownload> downloads;
        // Each warning is told once, to the first listing after it arose.
        std::vector<std::string> warnings;
    };
    // Also discards a partial file larger than its record's total.
    Listing list();

    std::optional<UnfinishedDownload> find(std::string const& download_id);
    // Records the download unless another entry writes the same partial
    // file; false then, and nothing is changed.
    Result<bool> claim(UnfinishedDownload const& download);
    Result<void> put(UnfinishedDownload const& download);
    // The entry goes, and with it the journal of what its job unpacked.
    void remove(std::string const& download_id);
    // Whether a running job writes at a path; what it writes is not a
    // paused download's to remove.
    using ClaimedElsewhere = std::function<bool(std::filesystem::path const&)>;
    // A paused download cancelled: its partial file, what a killed job of it
    // had unpacked, and its entry go.
    void discard(std::string const& download_id, ClaimedElsewhere const& claimed_elsewhere);

    // What a job of the download unpacks is journalled from here on, in a
    // new journal of the download.
    Result<CreatedJournal> start_journal(UnfinishedDownload const& download);
    // What a job of the download that ended without undoing its work (a
    // crash, a kill) had unpacked.
    std::vector<std::filesystem::path> unpacked_by(UnfinishedDownload const& download) const;
    // The job undid its work (a pause): its journal names nothing of it.
    void forget_unpacked(std::string const& download_id) const;

    // The file's name beside `config.json`.
    static constexpr char const* file_name = "unfinished-downloads.json";

private:
    void load();
    bool claims_unlocked(
        std::string const& install_dir, std::string const& archive_name, std::string const& except_id = {}) const;
    Result<void> save();

    std::mutex m_mutex;
    std::filesystem::path m_file;
    bool m_loaded { false };
    std::map<std::string, UnfinishedDownload> m_entries;
    std::vector<std::string> m_warnings;
};

// The answer of `get_unfinished_downloads`: one paused card per download.
UnfinishedDownloadsAnswer listing_answer(UnfinishedDownloads::Listing const& listing);

}
