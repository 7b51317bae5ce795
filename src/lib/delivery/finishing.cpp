/*
 * Finishes an installation: caches the product's cover, measures its folder and stores the record
 * in the library. The path copy_cover_image returns is what save_product_metadata takes as
 * `cover_path`, so the copy comes first. get_folder_size runs inside the library callback, and a
 * failed measurement returns before the save, so no record is written without a size. System
 * errors come back as results carrying the system's text.
 */
#include "lib/delivery/finishing.hpp"

#include "installer_context/installer_context.hpp"
#include "lib/cover_limit.hpp"
#include "lib/delivery/size_text.hpp"

#include <sys/stat.h>
#include <system_error>

namespace orvane {

namespace {

    std::string replace_all(std::string text, std::string_view from, std::string_view to)
    {
        std::size_t position = 0;
        // The search resumes behind the inserted text, so a replacement that itself contains
        // `from` is not matched again. `from` must not be empty, or the loop would never end.
        while ((position = text.find(from, position)) != std::string::npos) {
            text.replace(position, from.size(), to);
            position += to.size();
        }
        return text;
    }

    Error system_error(std::error_code const& error) { return Error { error.message() }; }

    Error errno_error(int code) { return system_error(std::error_code(code, std::generic_category())); }

}

Result<std::filesystem::path> copy_cover_image(
    AppFolder const& app_folder, std::filesystem::path const& product_folder, std::string const& file_name)
{
    std::filesystem::path const cache_folder = app_folder / "tmp";

    std::error_code error;
    std::filesystem::create_directories(cache_folder, error);
    if (error)
        return system_error(error);

    std::filesystem::path const cover = product_folder / "CoverImage.jpg";
    struct stat cover_status { };
    // A cover that cannot be examined, for whatever reason, counts as absent and does not fail
    // this step.
    if (::stat(cover.c_str(), &cover_status) != 0)
        return std::filesystem::path {};
    // Too large to show: the product has no cover rather than one that every
    // start would have to send through the bridge.
    if (S_ISREG(cover_status.st_mode) && static_cast<std::uint64_t>(cover_status.st_size) > max_cover_size)
        return std::filesystem::path {};

    // Each ".zip" in the name is replaced, not just a final one: "a.zip.zip" becomes "a.jpg.jpg".
    std::filesystem::path const cached = cache_folder / replace_all(file_name, ".zip", ".jpg");
    std::filesystem::copy_file(cover, cached, std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        return system_error(error);
    return cached;
}

Result<std::uint64_t> get_folder_size(std::filesystem::path const& folder)
{
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return std::uint64_t { 0 };

    std::uint64_t total = 0;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
        return system_error(error);
    for (auto const end = std::filesystem::directory_iterator {}; entries != end; entries.increment(error)) {
        if (error)
            return system_error(error);
        // lstat, not the iterator's cached type: a link is measured as the
        // link itself and a linked folder is not walked into.
        struct stat entry_status { };
        if (::lstat(entries->path().c_str(), &entry_status) != 0)
            return errno_error(errno);
        // A folder adds its contents, not its own length: a 100-byte file beside a subfolder
        // holding a 50-byte file gives 150.
        if (S_ISDIR(entry_status.st_mode)) {
            auto nested = TRY(get_folder_size(entries->path()));
            total += nested;
        } else {
            total += static_cast<std::uint64_t>(entry_status.st_size);
        }
    }
    // A failed increment sets the iterator to the end, so its error surfaces here; without this
    // check a partial sum would be returned as the size.
    if (error)
        return system_error(error);
    return total;
}

Result<void> save_product_metadata(InstallerContext& context, std::filesystem::path const& product_folder,
    std::filesystem::path const& cover_path, DownloadInfo const& record)
{
    return context.with_library([&](RuntimeSetting& library) -> Result<void> {
        auto size = TRY(get_folder_size(product_folder));
        return library.save_new_product({ .install_path = product_folder.native(),
            .product_name = record.product_name,
            .product_key = record.product_key,
            .image_path = cover_path.native(),
            .tag = record.tag,
            .size = size_text(size),
            .specs = record.specs,
            .description = record.description,
            .release_date = record.release_date });
    });
}

}
