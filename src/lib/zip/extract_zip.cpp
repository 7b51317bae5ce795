#include "lib/zip/extract_zip.hpp"

#include "lib/zip/entry_target.hpp"
#include "lib/zip/entry_walk.hpp"
#include "lib/zip/free_space.hpp"
#include "lib/zip/zip_archive.hpp"

#include <filesystem>
#include <optional>

namespace orvane {

namespace {
    namespace fs = std::filesystem;
}

Result<std::string> extract_zip(std::span<std::uint8_t const> archive_bytes, std::string const& install_dir,
    std::string const& file_name, ExtractionProgress const& progress, ExtractionControl const& control)
{
    auto archive = zip::ZipArchive::open(archive_bytes);
    if (!archive)
        return archive.error();
    auto const target_of = [&](zip::ZipEntry const& entry) -> std::optional<std::string> {
        std::string const name = zip::without_zip(entry.name);
        if (zip::is_folder(entry.name) || zip::escapes(name))
            return std::nullopt;
        return (fs::path(install_dir) / name).string();
    };
    if (auto room = zip::check_free_space(*archive, install_dir, target_of); !room)
        return room.error();

    auto written = zip::walk_entries(*archive, install_dir, progress, control);
    if (!written)
        return written.error();
    return (fs::path(install_dir) / zip::without_zip(file_name)).string();
}

}
