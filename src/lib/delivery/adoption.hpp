#pragma once

#include "common/result.hpp"
#include "lib/delivery/entry_fetch.hpp"
#include "lib/installation/folder_handles.hpp"
#include "lib/installation/installation_list.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class CreatedPaths;
class JobEvents;

// Installing into a folder that already holds the product's folder (a
// reinstall on a new computer, a copy from a backup drive): what is there
// is checked against the archive's central directory, and only the files
// that are missing or differ are fetched, by Range. Not thread-safe: one per
// job.
class Adoption {
public:
    // None when the product folder is not there (or is not a folder), or
    // when the look at the archive could not read its directory: then the
    // whole archive is downloaded and unpacked as usual. Reads every file
    // of the folder that the archive also holds. Blocking.
    static std::optional<Adoption> plan(
        std::string const& install_dir, std::string const& file_name, RemoteArchive const& look);

    // What the files to fetch unpack to, for the room check.
    std::uint64_t bytes_to_write() const { return m_bytes_to_write; }

    // Fetches and writes the missing and differing files (none at all for an
    // intact folder), makes the missing folders, and reports the files done
    // as the extraction does. Fails like fetch_files.
    Result<void> fetch(HttpClient& client, std::string const& url, JobEvents& events, TransferPolicy const& policy,
        std::stop_token stop, CreatedPaths& created);

    std::filesystem::path const& product_folder() const { return m_product_folder; }
    // What the archive puts into the product folder, for its list.
    std::vector<ListedEntry> listing() const { return m_listing; }

private:
    Adoption(std::filesystem::path product_folder, std::string file_name, RemoteArchive look, FolderHandle folder,
        std::vector<ListedEntry> listing, std::vector<std::string> to_fetch, std::uint64_t bytes_to_write)
        : m_product_folder(std::move(product_folder))
        , m_file_name(std::move(file_name))
        , m_look(std::move(look))
        , m_folder(std::move(folder))
        , m_listing(std::move(listing))
        , m_to_fetch(std::move(to_fetch))
        , m_bytes_to_write(bytes_to_write)
    {
    }

    std::filesystem::path m_product_folder;
    std::string m_file_name;
    RemoteArchive m_look;
    FolderHandle m_folder;
    std::vector<ListedEntry> m_listing;
    std::vector<std::string> m_to_fetch;
    std::uint64_t m_bytes_to_write;
};

}
