/*
 * Works out which paths an archive puts into a product folder and saves them as the product's
 * list. place_archive_entries does the path work on directory entries, and list_archive_entries
 * feeds it those of an opened archive. After extraction, record_installation_list settles what
 * existed before, from the created paths and any earlier list, and writes the result.
 */
#include "lib/installation/archive_listing.hpp"

#include "lib/installation/folder_handles.hpp"
#include "lib/installation/installation_list.hpp"
#include "lib/installation/installation_lists.hpp"
#include "lib/zip/entry_target.hpp"
#include "lib/zip/zip_archive.hpp"

#include <unordered_map>
#include <unordered_set>

namespace orvane {

namespace fs = std::filesystem;

std::vector<PlacedEntry> place_archive_entries(
    std::vector<zip::ZipEntry> const& entries, std::string const& install_dir, std::string const& file_name)
{
    fs::path const product_folder = normal_path(fs::path(install_dir) / zip::without_zip(file_name));
    std::vector<PlacedEntry> placed;
    std::unordered_map<std::string, std::size_t> position;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        zip::ZipEntry const& entry = entries[index];
        std::string const name = zip::without_zip(entry.name);
        if (zip::escapes(name))
            continue;
        // With install folder "/p" and "game.zip", the entry "game/a.txt" becomes "a.txt", while
        // "other/a.txt" becomes "../other/a.txt" and is left out.
        std::string const relative
            = fs::path(normal_path(fs::path(install_dir) / name)).lexically_relative(product_folder).generic_string();
        if (!is_contained_relative_path(relative))
            continue;
        bool const folder = zip::is_folder(entry.name);
        // Folders are listed with size and CRC 0. The final false is a placeholder for
        // existed_before, which record_installation_list fills in.
        PlacedEntry here { { relative, folder, folder ? 0 : entry.uncompressed_size, folder ? 0 : entry.crc, false },
            index };
        // A name stored twice is written twice; the later entry is what stays.
        if (auto const [at, added] = position.try_emplace(relative, placed.size()); !added)
            placed[at->second] = std::move(here);
        else
            placed.push_back(std::move(here));
    }
    return placed;
}

Result<std::vector<ListedEntry>> list_archive_entries(
    std::span<std::uint8_t const> bytes, std::string const& install_dir, std::string const& file_name)
{
    auto archive = TRY(zip::ZipArchive::open(bytes));
    std::vector<ListedEntry> entries;
    for (auto& placed : place_archive_entries(archive.entries(), install_dir, file_name))
        entries.push_back(std::move(placed.listed));
    return entries;
}

Result<void> record_installation_list(AppFolder const& app_folder, std::string const& product_key,
    std::string const& product_code, fs::path const& product_folder, std::vector<ListedEntry> entries,
    std::vector<fs::path> const& created)
{
    // Both the stored and the looked-up paths go through normal_path, so that different spellings
    // of one path still match.
    std::unordered_set<std::string> created_paths;
    for (auto const& path : created)
        created_paths.insert(normal_path(path));
    std::string const folder = normal_path(product_folder);

    InstallationList list { product_key, {}, !created_paths.contains(folder), std::move(entries), product_code };
    if (auto opened = open_folder_no_follow(product_folder))
        list.folder = identity_of(opened->get());
    for (auto& entry : list.entries)
        entry.existed_before = !created_paths.contains(normal_path(fs::path(folder) / entry.path));

    // An unreadable earlier list is simply replaced.
    if (auto earlier = read_installation_list(app_folder, product_key);
        earlier && *earlier && (*earlier)->folder == list.folder) {
        std::unordered_map<std::string, bool> earlier_existed;
        for (auto const& entry : (*earlier)->entries)
            earlier_existed.emplace(entry.path, entry.existed_before);
        // In a reinstall the folder is already there, so this job's own finding would wrongly call
        // it the user's; the earlier answer replaces it.
        list.folder_existed_before = (*earlier)->folder_existed_before;
        for (auto& entry : list.entries) {
            // A path stays marked as existing before only if both lists say so: true now and false
            // earlier gives false. A path the earlier list lacks keeps this job's answer.
            if (auto const found = earlier_existed.find(entry.path); found != earlier_existed.end())
                entry.existed_before = entry.existed_before && found->second;
        }
    }
    return write_installation_list(app_folder, list);
}

}
