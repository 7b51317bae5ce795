#pragma once

#include <string>
#include <webkit2/webkit2.h>

namespace orvane {

// Finishes `request` with `status` and `body` of `content_type`, the type
// sent as a header too: fetch() only sees a Content-Type that travels as a
// header. Main thread.
void finish_with_text(WebKitURISchemeRequest* request, int status, std::string const& content_type, std::string body);

}
