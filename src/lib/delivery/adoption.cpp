/*
 * Compares a product folder already on disk with the archive's entry list and completes it in
 * place, fetching just the files that failed the comparison. The plan step opens and checks the
 * folder and keeps the open handle, the entry list and the paths to fetch in the object it
 * returns. The fetch step works from that stored state without comparing again, and makes the
 * folders before it writes files.
 */
#include "lib/delivery/adoption.hpp"

#include "common/saturating.hpp"
#include "lib/delivery/job_events.hpp"
#include "lib/installation/archive_listing.hpp"
#include "lib/installation/verify_files.hpp"
#include "lib/zip/entry_target.hpp"

#include <unordered_map>

namespace orvane {

std::optional<Adoption> Adoption::plan(
    std::string const& install_dir, std::string const& file_name, RemoteArchive const& look)
{
    if (!look.entries || !look.size)
        return std::nullopt;
    std::filesystem::path const product_folder = std::filesystem::path(install_dir) / zip::without_zip(file_name);
    auto folder = open_folder_no_follow(product_folder);
    if (!folder)
        return std::nullopt;

    std::vector<ListedEntry> listing;
    std::unordered_map<std::string, std::uint64_t> sizes;
    // The size is noted before the entry is moved into the listing, since the move gives up the
    // entry's contents.
    for (auto& placed : place_archive_entries(*look.entries, install_dir, file_name)) {
        sizes.emplace(placed.listed.path, placed.listed.size);
        listing.push_back(std::move(placed.listed));
    }
    VerifyReport const report = verify_files(product_folder.string(), { {}, {}, true, listing, {} });
    std::vector<std::string> to_fetch;
    std::uint64_t bytes = 0;
    for (auto const& file : report.damaged) {
        to_fetch.push_back(file.path);
        // Saturating, so that huge sizes claimed by an archive stick at the maximum instead of
        // wrapping round to a small total that would pass the room check.
        bytes = saturating_add(bytes, sizes[file.path]);
    }
    return Adoption(
        product_folder, file_name, look, std::move(folder).value(), std::move(listing), std::move(to_fetch), bytes);
}

Result<void> Adoption::fetch(HttpClient& client, std::string const& url, JobEvents& events,
    TransferPolicy const& policy, std::stop_token stop, CreatedPaths& created)
{
    ReplacementRoot const root { m_folder.get(), m_product_folder };
    for (auto const& entry : m_listing) {
        if (entry.folder)
            TRY(make_folders(root, entry.path, &created));
    }
    if (!m_to_fetch.empty()) {
        auto fetched = fetch_files(client, { url, m_file_name, m_look }, m_to_fetch, root,
            { std::filesystem::path(m_product_folder).parent_path().string(), m_file_name + ".adopt" },
            { [&](FetchProgress const& progress) {
                 // Progress without a finished file yet is not passed on.
                 if (progress.files_done > 0)
                     events.on_unzipped(progress.files_done, progress.file_count);
             },
                events },
            policy, std::move(stop), &created);
        if (!fetched)
            return fetched.error();
    }
    // An intact folder: every file is handled at once.
    if (m_to_fetch.empty() && !m_listing.empty())
        events.on_unzipped(m_listing.size(), m_listing.size());
    return {};
}

}
