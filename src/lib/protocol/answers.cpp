/*
 * Converts the answer records to JSON and back. The nlohmann library finds these functions by the
 * record's type, so the lists inside an answer are converted entry by entry through the functions
 * for the single records. Reading throws on a missing member or one of an unfitting type, and by
 * then the record may be partly filled.
 */
#include "lib/protocol/answers.hpp"

#include <stdexcept>

namespace orvane {

using nlohmann::json;

void to_json(json& answer, DamagedFileAnswer const& file)
{
    // Braces that hold only pairs starting with a text become a JSON object, not an array.
    answer = { { "path", file.path },
        { "problem", file.problem == DamagedFileAnswer::Problem::missing ? "missing" : "changed" } };
}

void from_json(json const& answer, DamagedFileAnswer& file)
{
    file.path = answer.at("path").get<std::string>();
    auto const problem = answer.at("problem").get<std::string>();
    // Has to come before the choice below, which would take any text other than "missing" for
    // "changed".
    if (problem != "missing" && problem != "changed")
        throw std::invalid_argument("unknown problem \"" + problem + "\"");
    file.problem = problem == "missing" ? DamagedFileAnswer::Problem::missing : DamagedFileAnswer::Problem::changed;
}

void to_json(json& answer, VerifyAnswer const& outcome)
{
    answer = { { "files", outcome.files }, { "damaged", outcome.damaged }, { "message", outcome.message } };
}

void from_json(json const& answer, VerifyAnswer& outcome)
{
    outcome.files = answer.at("files").get<std::uint64_t>();
    // One entry that cannot be read makes the whole answer throw; no shorter list is returned.
    outcome.damaged = answer.at("damaged").get<std::vector<DamagedFileAnswer>>();
    outcome.message = answer.at("message").get<std::string>();
}

void to_json(json& answer, PausedDownloadAnswer const& download)
{
    // Each name here must be spelled as from_json below looks it up, or reading back throws.
    answer = { { "downloadId", download.download_id }, { "productCode", download.product_code },
        { "product_name", download.product_name }, { "tag", download.tag }, { "installDir", download.install_dir },
        { "received", download.received }, { "total", download.total } };
}

void from_json(json const& answer, PausedDownloadAnswer& download)
{
    download.download_id = answer.at("downloadId").get<std::string>();
    download.product_code = answer.at("productCode").get<std::string>();
    download.product_name = answer.at("product_name").get<std::string>();
    download.tag = answer.at("tag").get<std::string>();
    download.install_dir = answer.at("installDir").get<std::string>();
    download.received = answer.at("received").get<std::uint64_t>();
    download.total = answer.at("total").get<std::uint64_t>();
}

void to_json(json& answer, UnfinishedDownloadsAnswer const& listing)
{
    // An empty list is written as [], not left out, so that from_json finds both members.
    answer = { { "downloads", listing.downloads }, { "warnings", listing.warnings } };
}

void from_json(json const& answer, UnfinishedDownloadsAnswer& listing)
{
    listing.downloads = answer.at("downloads").get<std::vector<PausedDownloadAnswer>>();
    listing.warnings = answer.at("warnings").get<std::vector<std::string>>();
}

}
