#pragma once

#include "common/result.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The page calls the native side by posting {"id", "name", "args"} as JSON to
// this path of its own origin; the answer travels back with the events, in
// queue order, under the call's id. The call itself is answered at once:
// accepted, or refused with a status and a text.
inline constexpr std::string_view page_call_path = "/__native/call";
// The page keeps one post to this path waiting; it is answered with
// everything queued for the page since the last answer, as rendered by
// render_delivery_batch().
inline constexpr std::string_view page_events_path = "/__native/events";

// Larger than any call the page makes (a folder check of thousands of paths
// is well under a megabyte); anything bigger is refused unread.
inline constexpr std::size_t page_call_limit = 16 * 1024 * 1024;

struct CallRefusal {
    int status;
    std::string message;
};

// Whether a request to the call or events path may come from the page: posted as
// JSON (a link, an image or a navigation cannot post, and a form cannot post
// JSON), referred by a document of the page's origin, while the window shows
// the page. The headers are the request's, empty when absent; the engine
// hands the scheme no Origin header, and a document cannot make its
// request's referrer another origin's. Thread-safe.
struct CallRequest {
    std::string_view method;
    std::string_view content_type;
    std::string_view referrer;
    std::string_view document;
};
std::optional<CallRefusal> judge_page_call(CallRequest const& request);

// The id the page gave a call, under which its answer goes back. The page
// makes ids of a document key and a counter; anything else is refused.
Result<std::string> page_call_id(std::string_view body);

}
