#pragma once

#include <string>
#include <string_view>

namespace orvane {

// The origin (scheme://host[:port]) of an absolute http(s) address; empty
// when `address` is not one.
std::string web_origin(std::string_view address);

// The Content-Security-Policy of the page document: its own assets, the
// animation runtime's WebAssembly, data: images, and the product service at
// `product_service_url` for the lookup, frames of its own; nothing else, no
// plugins.
std::string page_content_security_policy(std::string_view product_service_url);

}
