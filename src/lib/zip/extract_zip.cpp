#include "lib/zip/extract_zip.hpp"

#include "lib/zip/entry_pool.hpp"
#include "lib/zip/entry_target.hpp"
#include "lib/zip/free_space.hpp"
#include "lib/zip/zip_archive.hpp"

#include <filesystem>
#include <optional>

namespace orvane {

namespace {

    namespace fs = std::filesystem;

    Result<void> create_folder(std::string const& path)
    {
        std::error_code error;
        fs::create_directories(fs::path(path), error);
        if (error)
            return Error { error.message() };
        return {};
    }

    // Takes entry `index` in archive order: checks that it opens, creates a
    // folder here and now, or hands a file to the pool once no file in
    // flight could change its outcome. False when the walk must stop.
    bool take_entry(
        zip::EntryPool& pool, zip::ZipArchive const& archive, std::size_t index, std::string const& install_dir)
    {
        zip::ZipEntry const& entry = archive.entries()[index];
        if (auto opened = archive.entry_data(entry); !opened) {
            pool.handled(index, opened.error());
            return false;
        }
        std::string const name = zip::without_zip(entry.name);
        if (zip::escapes(name)) {
            pool.handled(index, {});
            return true;
        }
        std::string target = (fs::path(install_dir) / name).string();
        zip::TargetKey key(target);
        if (zip::is_folder(entry.name)) {
            if (!pool.wait_for_folder(key))
                return false;
            Result<void> created = create_folder(target);
            bool const ok = created.has_value();
            pool.handled(index, std::move(created));
            return ok;
        }
        if (!pool.wait_for_file(key))
            return false;
        pool.start_file(index, std::move(target), std::move(key));
        return true;
    }

}

Result<std::string> extract_zip(std::vector<std::uint8_t> archive_bytes, std::string const& install_dir,
    std::string const& file_name, ExtractionProgress const& progress)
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

    zip::EntryPool pool(*archive, progress);
    for (std::size_t index = 0; index < archive->entries().size(); ++index) {
        if (!take_entry(pool, *archive, index, install_dir))
            break;
    }
    if (auto written = pool.finish(); !written)
        return written.error();
    return (fs::path(install_dir) / zip::without_zip(file_name)).string();
}

}
