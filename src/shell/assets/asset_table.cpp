/*
 * Finds embedded page files by bisecting a table sorted by path, and expands them on request.
 * resolve() turns a requested path into candidates and hands each to find_exact(); the entry it
 * returns is still compressed until decompress() runs. Lookups trust the sort order, which
 * validate() confirms.
 */
#include "shell/assets/asset_table.hpp"

#include <algorithm>
#include <brotli/decode.h>

namespace orvane {

namespace {

    constexpr std::string_view page_document = "/index.html";

}

AssetEntry const* AssetTable::find_exact(std::string_view path) const
{
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), path,
        [](AssetEntry const& entry, std::string_view wanted) { return entry.path < wanted; });
    if (it == m_entries.end() || it->path != path)
        return nullptr;
    return &*it;
}

std::optional<AssetEntry> AssetTable::resolve(std::string_view path) const
{
    // Order decides the winner: "/" tries "/", "/.html" and "//index.html" before "/index.html".
    std::string const candidates[] = {
        std::string(path),
        std::string(path) + ".html",
        std::string(path) + "/index.html",
        std::string(page_document),
    };
    for (auto const& candidate : candidates) {
        if (auto const* entry = find_exact(candidate))
            return *entry;
    }
    return std::nullopt;
}

Result<std::string> AssetTable::decompress(AssetEntry const& entry)
{
    std::string bytes(entry.size, '\0');
    size_t decoded_size = bytes.size();
    auto status = BrotliDecoderDecompress(
        entry.compressed_size, entry.compressed, &decoded_size, reinterpret_cast<uint8_t*>(bytes.data()));
    // decoded_size went in as the buffer's capacity and came back as the bytes written, so a
    // stream that expands to less than recorded fails here despite its success status.
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != entry.size)
        return Error { "the embedded asset " + std::string(entry.path) + " is corrupt" };
    return bytes;
}

Result<void> AssetTable::validate() const
{
    for (std::size_t i = 1; i < m_entries.size(); ++i) {
        // Strict order also rejects duplicates. This runs before find_exact() below, which needs
        // sorted entries.
        if (!(m_entries[i - 1].path < m_entries[i].path))
            return Error { "the embedded asset table is not sorted at " + std::string(m_entries[i].path) };
    }
    if (!find_exact(page_document))
        return Error { "the embedded asset table has no " + std::string(page_document) };
    return {};
}

}
