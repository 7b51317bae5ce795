#pragma once

#include <string_view>

namespace orvane {

// The Content-Type for an asset path, chosen by its extension (case-insensitive).
// Unknown extensions are served as application/octet-stream.
std::string_view mime_type_for_path(std::string_view path);

}
