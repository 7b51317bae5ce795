#pragma once

#include "common/result.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvane {

// One file of the page build as the packer stored it: Brotli-compressed bytes
// and the length they expand to. Entries of a generated table are sorted by
// path (plain byte order) so lookups can bisect.
struct AssetEntry {
    std::string_view path;
    unsigned char const* compressed;
    std::size_t compressed_size;
    std::size_t size;
};

struct Asset {
    std::string path; // the table path that answered, which sets the MIME type
    std::string bytes;
};

// The compiled-in page files. Read-only after construction, so thread-safe.
class AssetTable {
public:
    explicit AssetTable(std::span<AssetEntry const> entries)
        : m_entries(entries)
    {
    }

    // The entry stored under exactly `path`, if any.
    AssetEntry const* find_exact(std::string_view path) const;

    // The page's lookup: the path, path + ".html", path + "/index.html", then
    // "/index.html", so any unknown path yields the page document. Empty only
    // when the table holds no "/index.html" at all.
    std::optional<AssetEntry> resolve(std::string_view path) const;

    // Fails when a stored entry does not expand to its recorded length.
    static Result<std::string> decompress(AssetEntry const& entry);

    // Checks the table is usable: sorted, unique, and holding "/index.html".
    Result<void> validate() const;

    std::span<AssetEntry const> entries() const { return m_entries; }

private:
    std::span<AssetEntry const> m_entries;
};

}
