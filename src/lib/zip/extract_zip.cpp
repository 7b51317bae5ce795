/*
 * Unpacks a whole archive held in memory: it opens the directory, checks the free space, then
 * walks the entries. Each step returns its error at once, so a failed space check means the walk
 * never starts.
 */
#include "lib/zip/extract_zip.hpp"

#include "lib/zip/entry_target.hpp"
#include "lib/zip/entry_walk.hpp"
#include "lib/zip/free_space.hpp"
#include "lib/zip/machine_width.hpp"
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
    auto archive = TRY(zip::ZipArchive::open(archive_bytes));
    auto const target_of = [&](zip::ZipEntry const& entry) -> std::optional<std::string> {
        std::string const name = zip::without_zip(entry.name);
        // The check takes the same shortened name that is joined below; the two must stay in step,
        // or the path tested would not be the path counted.
        if (zip::is_folder(entry.name) || zip::escapes(name))
            return std::nullopt;
        return (fs::path(install_dir) / name).string();
    };
    TRY(zip::check_free_space(archive, install_dir, target_of));

    // The cores this extraction keeps busy, for its entries and the block
    // helpers of its BZIP2 entries alike.
    zip::CoreBudget cores(zip::machine_width());
    TRY(zip::walk_entries(archive, install_dir, progress, control, cores));
    return (fs::path(install_dir) / zip::without_zip(file_name)).string();
}

}
