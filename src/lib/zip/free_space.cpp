/*
 * Compares what an archive will write with what the file system can still take. The install folder
 * variant reads the free space and passes it to the variant that does the sums.
 */
#include "lib/zip/free_space.hpp"

#include "common/saturating.hpp"

#include <limits>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <utility>

namespace orvane::zip {

Result<void> check_free_space(ZipArchive const& archive, EntryTarget const& target_of, std::uint64_t free_bytes)
{
    std::uint64_t needed = 0;
    std::uint64_t held = 0;
    // An archive may name one file twice, or two names may be one file.
    std::set<std::pair<dev_t, ino_t>> counted;
    for (ZipEntry const& entry : archive.entries()) {
        auto const target = target_of(entry);
        if (!target)
            continue;
        // Saturating, because the sizes are the archive's own claims and a wrapped sum would look
        // small.
        needed = saturating_add(needed, entry.uncompressed_size);
        struct stat existing { };
        // A path that does not exist yet adds nothing. The device and inode pair identifies the
        // file, so one reached by two names is credited once, though both entries count as needed.
        if (::stat(target->c_str(), &existing) == 0 && S_ISREG(existing.st_mode)
            && counted.emplace(existing.st_dev, existing.st_ino).second)
            held = saturating_add(held, static_cast<std::uint64_t>(existing.st_size));
    }
    // With 150 bytes needed and 60 held, 90 more must be free; exactly 90 passes. The comparison
    // keeps the unsigned subtraction from wrapping.
    std::uint64_t const more = needed > held ? needed - held : 0;
    if (more > free_bytes)
        return Error { "not enough free space: unpacking needs " + std::to_string(more)
            + " bytes, the install folder's file system has " + std::to_string(free_bytes) + " bytes free" };
    return {};
}

std::optional<std::uint64_t> free_bytes(std::string const& folder)
{
    struct statvfs info { };
    if (::statvfs(folder.c_str(), &info) != 0)
        return std::nullopt;
    std::uint64_t const blocks = info.f_bavail;
    std::uint64_t const block_size = info.f_frsize;
    // Dividing first shows whether the product would overflow; if so, the largest value stands in
    // for it.
    if (block_size != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / block_size)
        return std::numeric_limits<std::uint64_t>::max();
    return blocks * block_size;
}

Result<void> check_free_space(ZipArchive const& archive, std::string const& install_dir, EntryTarget const& target_of)
{
    auto const free = free_bytes(install_dir);
    if (!free)
        return {};
    return check_free_space(archive, target_of, *free);
}

}
