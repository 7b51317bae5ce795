#pragma once

#include "common/handle.hpp"
#include "common/result.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

using CURL = void;

namespace orvane {

// Receives one response as it arrives. Called on the thread that runs
// HttpClient::get().
class ResponseReader {
public:
    virtual ~ResponseReader() = default;
    // The head of the final response (after redirects) is complete.
    // `announced_length` is its Content-Length, absent when it names none.
    virtual void on_head(std::optional<std::uint64_t> announced_length) = 0;
    // The next piece of the body. An error stops the transfer with that text.
    virtual Result<void> on_body(std::span<char const> bytes) = 0;
};

// How a transfer ended. A failure after the final response's head arrived
// happened while reading the body.
struct TransferOutcome {
    enum class Failure { None, BeforeBody, DuringBody };
    Failure failure { Failure::None };
    std::string description;
    long status { 0 };
    std::string content_type;
};

void release_curl_handle(CURL* handle);

// The protocols a transfer of `url` may be redirected to: a request that
// starts over TLS stays on TLS (a redirect to plain HTTP fails the transfer);
// a plain HTTP request may move up to HTTPS.
char const* redirect_protocols_for(std::string_view url);

// One HTTP client of a download job: a single libcurl easy handle, so the
// look-up and the archive request may share a connection. Sends no headers of
// its own, verifies TLS, follows redirects over HTTP(S) only and never from
// HTTPS down to HTTP, sets no timeout.
// Not thread-safe: one job, one thread.
class HttpClient {
public:
    static Result<HttpClient> create();

    // One GET; the body goes to `reader`. Blocks until the transfer ends.
    TransferOutcome get(std::string const& url, ResponseReader& reader);

private:
    explicit HttpClient(Handle<CURL*, release_curl_handle> handle)
        : m_handle(std::move(handle))
    {
    }

    Handle<CURL*, release_curl_handle> m_handle;
};

}
