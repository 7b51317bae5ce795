#include "lib/delivery/http_client.hpp"

#include <charconv>
#include <curl/curl.h>
#include <exception>
#include <mutex>
#include <new>
#include <string_view>

namespace orvane {

void release_curl_handle(CURL* handle) { curl_easy_cleanup(handle); }

namespace {

    // The state of one transfer, reached from libcurl's C callbacks. Nothing may
    // throw through those callbacks, so every failure is parked here as text.
    struct Transfer {
        Transfer(CURL* handle, ResponseReader& response_reader)
            : curl(handle)
            , reader(response_reader)
        {
        }

        CURL* curl;
        ResponseReader& reader;
        bool head_is_final { false };
        bool saw_location { false };
        std::optional<std::uint64_t> content_length;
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

    // libcurl hands over every header line of every response, redirects and
    // interim responses included; only the last complete head counts. Lines
    // after it are the trailers of a chunked body: they belong to the same
    // response and must not start a new head (which would restart the reader
    // and throw away the body it holds).
    std::size_t read_header_line(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto& transfer = *static_cast<Transfer*>(user);
        std::string_view const line(data, size * count);
        if (transfer.head_is_final)
            return size * count;
        if (starts_with_ignoring_case(line, "http/")) {
            transfer.head_is_final = false;
            transfer.saw_location = false;
            transfer.content_length.reset();
        } else if (starts_with_ignoring_case(line, "location:")) {
            transfer.saw_location = true;
        } else if (starts_with_ignoring_case(line, "content-length:")) {
            std::string_view const value = trimmed(line.substr(15));
            std::uint64_t length = 0;
            auto const [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
            if (error == std::errc {} && end == value.data() + value.size() && !value.empty())
                transfer.content_length = length;
        } else if (trimmed(line).empty()) {
            long status = 0;
            curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
            bool const interim = status < 200;
            bool const redirect = status >= 300 && status < 400 && transfer.saw_location;
            if (!interim && !redirect) {
                transfer.head_is_final = true;
                transfer.reader.on_head(transfer.content_length);
            }
        }
        return size * count;
    }

    std::size_t read_body_bytes(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto& transfer = *static_cast<Transfer*>(user);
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
    // curl_global_init is not safe to race with other threads' first use.
    static std::once_flag global_init;
    static CURLcode global_result = CURLE_OK;
    std::call_once(global_init, [] { global_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (global_result != CURLE_OK)
        return Error { curl_easy_strerror(global_result) };

    Handle<CURL*, release_curl_handle> handle(curl_easy_init());
    if (!handle)
        return Error { "Failed to create the HTTP client" };
    CURL* curl = handle.get();
    // Worker threads must not get SIGALRM/SIGPIPE from name resolution.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Larger reads mean far fewer callbacks on a gigabyte archive. Not
    // larger than 128 KiB: reads of 256 KiB doubled the system time of a
    // gigabyte download on our machines (1.5 s against 0.75 s; curl into
    // /dev/shm took 0.9 s).
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 128L * 1024L);
    return HttpClient(std::move(handle));
}

TransferOutcome HttpClient::get(std::string const& url, ResponseReader& reader)
{
    CURL* curl = m_handle.get();
    Transfer transfer(curl, reader);
    char error_buffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, redirect_protocols_for(url));
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, guarded<read_header_line>);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, guarded<read_body_bytes>);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

    CURLcode const code = curl_easy_perform(curl);

    TransferOutcome outcome;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.status);
    char* content_type = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type)
        outcome.content_type = content_type;
    if (code != CURLE_OK) {
        outcome.failure
            = transfer.head_is_final ? TransferOutcome::Failure::DuringBody : TransferOutcome::Failure::BeforeBody;
        if (transfer.reader_error)
            outcome.description = *transfer.reader_error;
        else if (error_buffer[0] != '\0')
            outcome.description = error_buffer;
        else
            outcome.description = curl_easy_strerror(code);
    }
    // The buffer and the transfer state die with this call.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    return outcome;
}

}
