#include "lib/delivery/http_client.hpp"

#include "lib/delivery/curl_library.hpp"

#include <charconv>
#include <cstdio>
#include <exception>
#include <new>
#include <string_view>

namespace orvane {

// A handle exists only once the library has loaded.
void release_curl_handle(CURL* handle) { curl_library().value()->easy_cleanup(handle); }
void release_curl_multi(CURLM* handle) { curl_library().value()->multi_cleanup(handle); }

namespace {

    using Clock = std::chrono::steady_clock;

    void release_header_list(curl_slist* list) { curl_library().value()->slist_free_all(list); }

    // The state of one transfer, reached from libcurl's C callbacks. Nothing may
    // throw through those callbacks, so every failure is parked here as text.
    struct Transfer {
        Transfer(CurlLibrary const& library, CURL* handle, ResponseReader& response_reader,
            TransferLimits const& transfer_limits)
            : api(library)
            , curl(handle)
            , reader(response_reader)
            , limits(transfer_limits)
        {
        }

        // Whether the transfer must end now; says why in `ended_by`.
        bool must_end()
        {
            if (limits.stop.stop_requested())
                ended_by = TransferOutcome::Failure::Cancelled;
            else if (Clock::now() - last_byte_at >= limits.stall_time)
                ended_by = TransferOutcome::Failure::Stalled;
            return ended_by != TransferOutcome::Failure::None;
        }

        CurlLibrary const& api;
        CURL* curl;
        ResponseReader& reader;
        TransferLimits const& limits;
        Clock::time_point last_byte_at { Clock::now() };
        TransferOutcome::Failure ended_by { TransferOutcome::Failure::None };
        bool head_is_final { false };
        bool saw_location { false };
        ResponseHead head;
        std::optional<std::string> reader_error;
    };

    bool starts_with_ignoring_case(std::string_view text, std::string_view prefix)
    {
        if (text.size() < prefix.size())
            return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            char c = text[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != prefix[i])
                return false;
        }
        return true;
    }

    std::string_view trimmed(std::string_view text)
    {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (
            !text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
            text.remove_suffix(1);
        return text;
    }

    std::string header_value(std::string_view line, std::size_t name_length)
    {
        return std::string(trimmed(line.substr(name_length)));
    }

    // libcurl hands over every header line of every response, redirects and
    // interim responses included; only the last complete head counts. Lines
    // after it are the trailers of a chunked body: they belong to the same
    // response and must not start a new head (which would restart the reader
    // and throw away the body it holds).
    std::size_t read_header_line(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto& transfer = *static_cast<Transfer*>(user);
        transfer.last_byte_at = Clock::now();
        std::string_view const line(data, size * count);
        if (transfer.head_is_final)
            return size * count;
        if (starts_with_ignoring_case(line, "http/")) {
            transfer.head_is_final = false;
            transfer.saw_location = false;
            transfer.head = {};
            // "HTTP/1.1 404 Not Found": the phrase follows the second space.
            if (std::size_t const code = line.find(' '); code != std::string_view::npos)
                if (std::size_t const phrase = line.find(' ', code + 1); phrase != std::string_view::npos)
                    transfer.head.reason = std::string(trimmed(line.substr(phrase + 1)));
        } else if (starts_with_ignoring_case(line, "location:")) {
            transfer.saw_location = true;
        } else if (starts_with_ignoring_case(line, "content-length:")) {
            std::string_view const value = trimmed(line.substr(15));
            std::uint64_t length = 0;
            auto const [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
            if (error == std::errc {} && end == value.data() + value.size() && !value.empty())
                transfer.head.announced_length = length;
        } else if (starts_with_ignoring_case(line, "etag:")) {
            transfer.head.etag = header_value(line, 5);
        } else if (starts_with_ignoring_case(line, "last-modified:")) {
            transfer.head.last_modified = header_value(line, 14);
        } else if (starts_with_ignoring_case(line, "content-range:")) {
            transfer.head.content_range = header_value(line, 14);
        } else if (trimmed(line).empty()) {
            transfer.api.easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &transfer.head.status);
            long const status = transfer.head.status;
            bool const interim = status < 200;
            bool const redirect = status >= 300 && status < 400 && transfer.saw_location;
            if (!interim && !redirect) {
                transfer.head_is_final = true;
                transfer.reader.on_head(transfer.head);
            }
        }
        return size * count;
    }

    // libcurl calls this at least on every turn of the transfer loop below,
    // so a stop request or a silence ends the transfer within one turn.
    int check_transfer(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto& transfer = *static_cast<Transfer*>(user);
        if (transfer.must_end())
            return 1;
        try {
            transfer.reader.on_tick();
        } catch (...) {
            // A lost report is harmless; the transfer goes on.
        }
        return 0;
    }

    std::string seconds_text(std::chrono::milliseconds time)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(time.count()) / 1000.0);
        return text;
    }

    std::size_t read_body_bytes(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto& transfer = *static_cast<Transfer*>(user);
        transfer.last_byte_at = Clock::now();
        std::size_t const length = size * count;
        Result<void> accepted = transfer.reader.on_body(std::span<char const>(data, length));
        if (!accepted) {
            transfer.reader_error = accepted.error().message;
            return CURL_WRITEFUNC_ERROR;
        }
        return length;
    }

    // No exception may unwind through libcurl: one that escapes a reader ends
    // the transfer with its text instead.
    template <auto Callback> std::size_t guarded(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto& transfer = *static_cast<Transfer*>(user);
        try {
            return Callback(data, size, count, user);
        } catch (std::bad_alloc const&) {
            transfer.reader_error = "Out of memory";
        } catch (std::exception const& error) {
            transfer.reader_error = error.what();
        } catch (...) {
            transfer.reader_error = "Unexpected error while receiving";
        }
        return 0;
    }

}

char const* redirect_protocols_for(std::string_view url)
{
    return starts_with_ignoring_case(url, "https:") ? "https" : "http,https";
}

Result<HttpClient> HttpClient::create()
{
    CurlLibrary const& api = *TRY(curl_library());
    Handle<CURL*, release_curl_handle> handle(api.easy_init());
    Handle<CURLM*, release_curl_multi> multi(api.multi_init());
    if (!handle || !multi)
        return Error { "Failed to create the HTTP client" };
    CURL* curl = handle.get();
    // Worker threads must not get SIGALRM/SIGPIPE from name resolution.
    api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    api.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    api.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    api.easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Larger reads mean far fewer callbacks on a gigabyte archive. Not
    // larger than 128 KiB: reads of 256 KiB doubled the system time of a
    // gigabyte download on our machines (1.5 s against 0.75 s; curl into
    // /dev/shm took 0.9 s).
    api.easy_setopt(curl, CURLOPT_BUFFERSIZE, 128L * 1024L);
    api.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    api.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, check_transfer);
    return HttpClient(api, std::move(handle), std::move(multi));
}

std::string stall_description(std::chrono::milliseconds stall_time)
{
    return "Download stalled: no data arrived for " + seconds_text(stall_time) + " s";
}

int HttpClient::perform()
{
    // The easy interface waits up to a second between turns while nothing
    // arrives; this loop turns at least every 100 ms, so the progress
    // callback sees a stop request or a silence promptly. Connections stay
    // cached in the multi handle for the job's next request.
    CurlLibrary const& api = *m_api;
    CURL* curl = m_handle.get();
    CURLM* multi = m_multi.get();
    if (CURLMcode const added = api.multi_add_handle(multi, curl); added != CURLM_OK)
        return static_cast<int>(CURLE_FAILED_INIT);
    CURLcode code = CURLE_OK;
    int running = 1;
    while (running > 0) {
        if (api.multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        if (running > 0 && api.multi_poll(multi, nullptr, 0, 100, nullptr) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
    }
    int left = 0;
    while (CURLMsg* message = api.multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
            code = message->data.result;
    }
    api.multi_remove_handle(multi, curl);
    return static_cast<int>(code);
}

TransferOutcome HttpClient::get(std::string const& url, ResponseReader& reader, TransferLimits const& limits,
    std::optional<RangeRequest> const& range)
{
    CurlLibrary const& api = *m_api;
    CURL* curl = m_handle.get();
    Transfer transfer(api, curl, reader, limits);
    char error_buffer[CURL_ERROR_SIZE] = {};

    Handle<curl_slist*, release_header_list> headers;
    std::string range_text;
    if (range) {
        range_text = range->bytes;
        if (!range->validator.empty()) {
            std::string const if_range = "If-Range: " + range->validator;
            headers = Handle<curl_slist*, release_header_list>(api.slist_append(nullptr, if_range.c_str()));
            if (!headers)
                return { TransferOutcome::Failure::BeforeBody, "Out of memory", 0, {} };
        }
    }
    api.easy_setopt(curl, CURLOPT_RANGE, range ? range_text.c_str() : nullptr);
    api.easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    api.easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

    api.easy_setopt(curl, CURLOPT_URL, url.c_str());
    api.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, redirect_protocols_for(url));
    api.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    api.easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    api.easy_setopt(curl, CURLOPT_HEADERFUNCTION, guarded<read_header_line>);
    api.easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, guarded<read_body_bytes>);
    api.easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

    auto const code = static_cast<CURLcode>(perform());

    TransferOutcome outcome;
    api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.status);
    char* content_type = nullptr;
    if (api.easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type)
        outcome.content_type = content_type;
    if (code == CURLE_ABORTED_BY_CALLBACK && transfer.ended_by != TransferOutcome::Failure::None) {
        outcome.failure = transfer.ended_by;
        outcome.description = transfer.ended_by == TransferOutcome::Failure::Stalled
            ? stall_description(limits.stall_time)
            : transfer_cancelled;
    } else if (code != CURLE_OK) {
        outcome.failure
            = transfer.head_is_final ? TransferOutcome::Failure::DuringBody : TransferOutcome::Failure::BeforeBody;
        if (transfer.reader_error)
            outcome.description = *transfer.reader_error;
        else if (error_buffer[0] != '\0')
            outcome.description = error_buffer;
        else
            outcome.description = api.easy_strerror(code);
    }
    // The buffer, the headers and the transfer state die with this call.
    api.easy_setopt(curl, CURLOPT_RANGE, nullptr);
    api.easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    api.easy_setopt(curl, CURLOPT_XFERINFODATA, nullptr);
    api.easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    api.easy_setopt(curl, CURLOPT_HEADERDATA, nullptr);
    api.easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    return outcome;
}

}
