#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace orvane {

// The structured answers of the commands; the simple ones (a text, a
// boolean, null) need no record. Member spellings live in answers.cpp alone.

// One file of an installation that is not as it was installed.
struct DamagedFileAnswer {
    enum class Problem { missing, changed };

    // Relative to the product folder.
    std::string path;
    Problem problem { Problem::missing };

    bool operator==(DamagedFileAnswer const&) const = default;
};

// The answer of `verify_installation`.
struct VerifyAnswer {
    std::uint64_t files { 0 };
    std::vector<DamagedFileAnswer> damaged;
    // The outcome in words.
    std::string message;

    bool operator==(VerifyAnswer const&) const = default;
};

// One paused download as the page shows its card.
struct PausedDownloadAnswer {
    std::string download_id;
    std::string product_code;
    std::string product_name;
    std::string tag;
    std::string install_dir;
    std::uint64_t received { 0 };
    // 0 when the length is unknown.
    std::uint64_t total { 0 };

    bool operator==(PausedDownloadAnswer const&) const = default;
};

// The answer of `get_unfinished_downloads`.
struct UnfinishedDownloadsAnswer {
    std::vector<PausedDownloadAnswer> downloads;
    // One text per damaged or foreign record that was dropped.
    std::vector<std::string> warnings;

    bool operator==(UnfinishedDownloadsAnswer const&) const = default;
};

void to_json(nlohmann::json& answer, DamagedFileAnswer const& file);
void from_json(nlohmann::json const& answer, DamagedFileAnswer& file);
void to_json(nlohmann::json& answer, VerifyAnswer const& outcome);
void from_json(nlohmann::json const& answer, VerifyAnswer& outcome);
void to_json(nlohmann::json& answer, PausedDownloadAnswer const& download);
void from_json(nlohmann::json const& answer, PausedDownloadAnswer& download);
void to_json(nlohmann::json& answer, UnfinishedDownloadsAnswer const& listing);
void from_json(nlohmann::json const& answer, UnfinishedDownloadsAnswer& listing);

}
