#pragma once

#include "shell/gtk/call_endpoint.hpp"
#include "shell/shell_config.hpp"

#include <string_view>
#include <webkit2/webkit2.h>

namespace orvane {

inline constexpr std::string_view asset_scheme = "orvane";

// Serves the compiled-in page under orvane://localhost/..., registered as a
// secure, CORS-enabled scheme so the page is a secure context and may fetch
// the product service; page documents carry the configured
// Content-Security-Policy. Requests for the page's call and events paths go
// to `calls`.
// `config` and `calls` must outlive `context`. Main thread.
void register_page_scheme(WebKitWebContext* context, ShellConfig const& config, CallEndpoint& calls);

}
