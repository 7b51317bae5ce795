/*
 * Checks the content type chosen for an asset from its path alone, with one table of paths run
 * through mime_type_for_path(). Text formats carry a charset, and whatever is not recognised falls
 * back to application/octet-stream.
 */
#include "shell/assets/mime_types.hpp"

#include <gtest/gtest.h>

namespace {

TEST(MimeTypes, page_files_get_the_types_browsers_require)
{
    // The extension is matched without regard to case, as /LOGO.PNG shows. In /v1.2/README the
    // last dot belongs to a folder, so "2/README" must not be taken for an extension.
    struct Case {
        char const* path;
        char const* type;
    } const cases[] = {
        { "/index.html", "text/html; charset=utf-8" },
        { "/assets/index-gj6d5ld8.js", "text/javascript; charset=utf-8" },
        { "/assets/index-4wqC7LNN.css", "text/css; charset=utf-8" },
        { "/assets/rive.wasm", "application/wasm" },
        { "/Orvane_Logo_Anim_1.0.riv", "application/octet-stream" },
        { "/assets/montserrat-latin-400-normal-abc.woff", "font/woff" },
        { "/assets/montserrat-latin-400-normal-abc.woff2", "font/woff2" },
        { "/assets/OrvaneLogo-DEpixKMf.png", "image/png" },
        { "/favicon.ico", "image/x-icon" },
        { "/vite.svg", "image/svg+xml" },
        { "/LOGO.PNG", "image/png" },
        { "/README", "application/octet-stream" },
        { "/v1.2/README", "application/octet-stream" },
        { "/archive.unknownext", "application/octet-stream" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(orvane::mime_type_for_path(c.path), c.type) << c.path;
}

}
