/*
 * Derives a content type from the text after the last dot of a path's final segment, lowercased
 * and looked up in a fixed table. A name without a dot and an extension without a row both give
 * application/octet-stream.
 */
#include "shell/assets/mime_types.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace orvane {

namespace {

    // Text types carry their charset: the page build writes UTF-8.
    constexpr std::array<std::pair<std::string_view, std::string_view>, 22> mime_by_extension { {
        { "avif", "image/avif" },
        { "css", "text/css; charset=utf-8" },
        { "gif", "image/gif" },
        { "htm", "text/html; charset=utf-8" },
        { "html", "text/html; charset=utf-8" },
        { "ico", "image/x-icon" },
        { "jpeg", "image/jpeg" },
        { "jpg", "image/jpeg" },
        { "js", "text/javascript; charset=utf-8" },
        { "json", "application/json" },
        { "map", "application/json" },
        { "mjs", "text/javascript; charset=utf-8" },
        { "otf", "font/otf" },
        { "png", "image/png" },
        { "riv", "application/octet-stream" },
        { "svg", "image/svg+xml" },
        { "ttf", "font/ttf" },
        { "txt", "text/plain; charset=utf-8" },
        { "wasm", "application/wasm" },
        { "webp", "image/webp" },
        { "woff", "font/woff" },
        { "woff2", "font/woff2" },
    } };

}

std::string_view mime_type_for_path(std::string_view path)
{
    auto const name_start = path.find_last_of('/');
    // Folders are cut off first so that their dots don't count: "/v1.2/readme" leaves "readme",
    // which has no extension.
    auto const name = name_start == std::string_view::npos ? path : path.substr(name_start + 1);
    auto const dot = name.find_last_of('.');
    if (dot == std::string_view::npos)
        return "application/octet-stream";
    // Just the last dot matters: "app.min.JS" gives "JS", then "js". A trailing dot gives an empty
    // extension, which matches no row.
    std::string extension(name.substr(dot + 1));
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto const it = std::find_if(
        mime_by_extension.begin(), mime_by_extension.end(), [&](auto const& row) { return row.first == extension; });
    // The returned view points at a string literal, so it outlives the local extension string.
    return it == mime_by_extension.end() ? std::string_view("application/octet-stream") : it->second;
}

}
