#pragma once

#include <string>
#include <string_view>

namespace orvane {

// Turns a response body into UTF-8 text. The character set comes from a
// leading byte-order mark (UTF-8, UTF-16LE, UTF-16BE; dropped), else from the
// `charset` parameter of `content_type`, else UTF-8. Labels we do not decode
// fall back to UTF-8. Malformed sequences become U+FFFD, so the result is
// always valid UTF-8. Thread-safe.
std::string decode_body_text(std::string_view body, std::string_view content_type);

}
