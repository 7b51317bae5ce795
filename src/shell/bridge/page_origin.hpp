#pragma once

#include <string_view>

namespace orvane {

// The one origin the window trusts: the compiled-in page served under the
// private scheme. Only its documents stay in the window and reach the bridge.
inline constexpr std::string_view page_origin = "orvane://localhost";

// The reply to a call from any other document.
inline constexpr char const* foreign_document_message = "calls are answered only for the page of this window";

// True when `address` names a document of the page's origin. Thread-safe.
bool is_page_address(std::string_view address);

enum class NavigationVerdict { Stay, OpenInBrowser, Ignore };

// Where the window's main frame may go: our own pages load, web addresses
// belong to the default browser, everything else (files, data, other
// schemes, our scheme under another host) loads nothing. Thread-safe.
NavigationVerdict judge_navigation(std::string_view address);

}
