#include "lib/zip/extract_zip.hpp"

#include "lib/zip/entry_writer.hpp"
#include "lib/zip/free_space.hpp"
#include "lib/zip/zip_archive.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace orvane {

namespace {

    namespace fs = std::filesystem;

    std::string without_zip(std::string name)
    {
        for (std::size_t at = name.find(".zip"); at != std::string::npos; at = name.find(".zip", at))
            name.erase(at, 4);
        return name;
    }

    // Whether joining `name` to the install folder could land outside it.
    bool escapes(std::string_view name)
    {
        if (name.starts_with('/'))
            return true;
        for (std::size_t start = 0; start <= name.size();) {
            std::size_t end = name.find('/', start);
            if (end == std::string_view::npos)
                end = name.size();
            if (name.substr(start, end - start) == "..")
                return true;
            start = end + 1;
        }
        return false;
    }

    bool is_folder(std::string_view name) { return name.ends_with('/') || name.ends_with('\\'); }

    Result<void> create_folder(std::string const& path)
    {
        std::error_code error;
        fs::create_directories(fs::path(path), error);
        if (error)
            return Error { error.message() };
        return {};
    }

}

Result<std::string> extract_zip(std::vector<std::uint8_t> archive_bytes, std::string const& install_dir,
    std::string const& file_name, ExtractionProgress const& progress)
{
    auto archive = zip::ZipArchive::open(archive_bytes);
    if (!archive)
        return archive.error();
    auto const target_of = [&](zip::ZipEntry const& entry) -> std::optional<std::string> {
        std::string const name = without_zip(entry.name);
        if (is_folder(entry.name) || escapes(name))
            return std::nullopt;
        return (fs::path(install_dir) / name).string();
    };
    if (auto room = zip::check_free_space(*archive, install_dir, target_of); !room)
        return room.error();

    auto const& entries = archive->entries();
    std::size_t const count = entries.size();
    for (std::size_t index = 0; index < count; ++index) {
        zip::ZipEntry const& entry = entries[index];
        if (auto opened = archive->entry_data(entry); !opened)
            return opened.error();

        std::string const name = without_zip(entry.name);
        if (!escapes(name)) {
            std::string const target = (fs::path(install_dir) / name).string();
            auto written
                = is_folder(entry.name) ? create_folder(target) : zip::write_entry_file(*archive, entry, target);
            if (!written)
                return written.error();
        }

        progress(index + 1, count);
    }
    return (fs::path(install_dir) / without_zip(file_name)).string();
}

}
