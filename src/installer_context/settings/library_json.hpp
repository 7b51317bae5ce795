#pragma once

#include "installer_context/settings/installed_product.hpp"

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace orvane {

// The library file as first created: no white space, no line end.
inline constexpr std::string_view initial_library_file_text = R"({"product_library":{}})";

// What one JSON value of the library file holds.
struct LibraryContent {
    ProductLibrary products;
    // Why `product_library` exists but cannot be read as records; empty when
    // it was read or is absent. Such a library reads as empty for display, but
    // must never be written back, or the records the file holds would be lost.
    std::string unreadable_reason;
};

LibraryContent library_from_json(nlohmann::json const& document);

// The whole file after a change: two spaces per level, fields in record
// order, non-ASCII as is, no line end after the last brace.
std::string library_file_text(ProductLibrary const& products);

// The products as one compact JSON object (the `get_library` reply's content).
std::string library_compact_text(ProductLibrary const& products);

}
