#pragma once

#include "common/result.hpp"
#include "installer_context/settings/installed_product.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The library file as first created: no white space, no line end.
inline constexpr std::string_view initial_library_file_text = R"({"product_library":{}})";

// What the library file holds.
struct LibraryContent {
    ProductLibrary products;
    // Why writing this content back could lose something the file holds; empty
    // when it may be written. A document that is not an object, or whose
    // `product_library` cannot be read as records, reads as an empty library;
    // one that repeats a name (at the top, among the products or within a
    // record) reads with the last of each, as JSON readers usually do. Either
    // is shown, but never written back: the file stays as it is until it is
    // mended by hand.
    std::string unreadable_reason;
    // The document's other members, in file order, kept byte for byte.
    std::vector<KeptMember> other_members;
    // How many of them come before `product_library`.
    std::size_t members_before_library { 0 };
};

// The file's text read as a library. Text that is not one JSON value fails
// with "Failed to parse JSON from file" and the reader's description of what
// is wrong where it has one.
Result<LibraryContent> library_from_text(std::string_view text);

// The whole file after a change: two spaces per level, fields in record
// order, non-ASCII as is, no line end after the last brace. The members the
// store does not know follow, or surround, the ones it writes, in their
// own spelling.
std::string library_file_text(LibraryContent const& content);
std::string library_file_text(ProductLibrary const& products);

// The products as one compact JSON object (the `get_library` reply's content).
std::string library_compact_text(ProductLibrary const& products);

}
