#pragma once

#include "common/handle.hpp"
#include "common/result.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

using CURL = void;
using CURLM = void;

namespace orvane {

struct CurlLibrary;

// What the head of the final response (after redirects) said.
struct ResponseHead {
    long status { 0 };
    // Content-Length, absent when the response names none.
    std::optional<std::uint64_t> announced_length;
    // The validators a later range request can be guarded with; empty when
    // the response sent none.
    std::string etag;
    std::string last_modified;
    // Content-Range of a partial response, empty otherwise.
    std::string content_range;
    // The status line's reason phrase ("Not Found"); HTTP/2 sends none.
    std::string reason;
};

// Receives one response as it arrives. Called on the thread that runs
// HttpClient::get().
class ResponseReader {
public:
    virtual ~ResponseReader() = default;
    // The head of the final response is complete.
    virtual void on_head(ResponseHead const& head) = 0;
    // The next piece of the body. An error stops the transfer with that text.
    virtual Result<void> on_body(std::span<char const> bytes) = 0;
    // Called at least every 100 ms while the transfer runs, bytes or not.
    virtual void on_tick() { }
};

// How a transfer ended. A failure after the final response's head arrived
// happened while reading the body.
struct TransferOutcome {
    // Stalled: no byte arrived for the stall time. Cancelled: the caller's
    // stop token was requested. Either may happen before or during the body.
    enum class Failure { None, BeforeBody, DuringBody, Stalled, Cancelled };
    Failure failure { Failure::None };
    std::string description;
    long status { 0 };
    std::string content_type;
};

// How long a transfer may receive nothing at all before it is given up.
inline constexpr std::chrono::milliseconds default_stall_time { 60000 };

// What ends a transfer early besides the network: silence for `stall_time`
// (headers and body bytes both count as signs of life; a slow but moving
// transfer never ends this way), and a stop request, which aborts the
// transfer within a fraction of a second, never draining it.
struct TransferLimits {
    std::chrono::milliseconds stall_time { default_stall_time };
    std::stop_token stop;
};

// Asks for part of a body: `bytes` is a Range specification without its
// unit ("100-" for the rest from byte 100, "-65557" for the last 65,557
// bytes). A `validator` (an entity tag or a Last-Modified date) is sent as
// If-Range, so a server whose file changed answers with the whole new body.
struct RangeRequest {
    std::string bytes;
    std::string validator;

    static RangeRequest rest_from(std::uint64_t offset, std::string validator)
    {
        return { std::to_string(offset) + "-", std::move(validator) };
    }
    static RangeRequest last(std::uint64_t count) { return { "-" + std::to_string(count), {} }; }
};

void release_curl_handle(CURL* handle);
void release_curl_multi(CURLM* handle);

// The protocols a transfer of `url` may be redirected to: a request that
// starts over TLS stays on TLS (a redirect to plain HTTP fails the transfer);
// a plain HTTP request may move up to HTTPS.
char const* redirect_protocols_for(std::string_view url);

// The failure text of a transfer ended by its stop token.
inline constexpr char const* transfer_cancelled = "Transfer cancelled";

// The failure text of a transfer that went silent for `stall_time`.
std::string stall_description(std::chrono::milliseconds stall_time);

// One HTTP client of a download job: a single libcurl easy handle, so the
// look-up and the archive request may share a connection. Sends no headers of
// its own (but Range and If-Range when resuming), verifies TLS, follows
// redirects over HTTP(S) only and never from HTTPS down to HTTP, and has no
// timeout on a moving transfer. The first client created loads libcurl.
// Not thread-safe: one job, one thread.
class HttpClient {
public:
    static Result<HttpClient> create();

    // One GET; the body goes to `reader`. Blocks until the transfer ends.
    TransferOutcome get(std::string const& url, ResponseReader& reader, TransferLimits const& limits = {},
        std::optional<RangeRequest> const& range = std::nullopt);

private:
    HttpClient(
        CurlLibrary const& api, Handle<CURL*, release_curl_handle> handle, Handle<CURLM*, release_curl_multi> multi)
        : m_api(&api)
        , m_handle(std::move(handle))
        , m_multi(std::move(multi))
    {
    }

    // Runs the transfer set up on the easy handle to its end; a CURLcode
    // like curl_easy_perform's.
    int perform();

    CurlLibrary const* m_api;
    Handle<CURL*, release_curl_handle> m_handle;
    Handle<CURLM*, release_curl_multi> m_multi;
};

}
