/*
 * Answers a request with a whole body or its tail, and can break the answer off at a chosen byte.
 * serve_ranged asks granted_range where to start, sets the status and headers, and leaves a
 * content provider that httplib calls for piece after piece. A stalling answer waits in that
 * provider on the StallGate, which holds its server thread until the gate opens or the time is up.
 */
#include "ranged_body.hpp"

#include <charconv>
#include <httplib.h>
#include <thread>

namespace orvane::vendor_sim {

void StallGate::wait(std::chrono::milliseconds longest) const
{
    // Polling lets open() be a plain atomic store; the wait can overrun `longest` by about one 50
    // ms sleep.
    auto const until = std::chrono::steady_clock::now() + longest;
    while (!m_open.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

std::optional<std::uint64_t> granted_range(httplib::Request const& request, BodyVersion const& body)
{
    std::string const range = request.get_header_value("Range");
    std::string_view text = range;
    if (!text.starts_with("bytes=") || !text.ends_with('-'))
        return std::nullopt;
    // "bytes=100-" has 10 characters, so 3 are taken from index 6: "100". "bytes=-" leaves an
    // empty text, refused below.
    text = text.substr(6, text.size() - 7);
    std::uint64_t first = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), first);
    // Requiring the number to fill the text refuses lists such as "bytes=5-9,20-". A granted start
    // is below the size, so at least one byte remains to send.
    if (text.empty() || error != std::errc {} || end != text.data() + text.size() || first >= body.bytes->size())
        return std::nullopt;
    if (request.has_header("If-Range")) {
        std::string const guard = request.get_header_value("If-Range");
        // An empty validator was never sent, so it matches nothing, not even an empty If-Range.
        bool const same = (!body.etag.empty() && guard == body.etag)
            || (!body.last_modified.empty() && guard == body.last_modified);
        if (!same)
            return std::nullopt;
    }
    return first;
}

void serve_ranged(httplib::Request const& request, httplib::Response& response, BodyVersion const& body,
    RangeSupport support, Interruption cut, StallGate const& gate)
{
    std::uint64_t const size = body.bytes->size();
    std::optional<std::uint64_t> const first
        = support == RangeSupport::Honoured ? granted_range(request, body) : std::nullopt;
    // httplib would cut the answer to the parsed ranges itself (and keep the
    // 200); this answer says exactly what it sends.
    const_cast<httplib::Request&>(request).ranges.clear();
    std::uint64_t const start = first.value_or(0);
    if (first) {
        response.status = 206;
        response.set_header("Content-Range",
            "bytes " + std::to_string(start) + "-" + std::to_string(size - 1) + "/" + std::to_string(size));
    } else {
        response.status = 200;
    }
    if (support == RangeSupport::Honoured)
        response.set_header("Accept-Ranges", "bytes");
    if (!body.etag.empty())
        response.set_header("ETag", body.etag);
    if (!body.last_modified.empty())
        response.set_header("Last-Modified", body.last_modified);
    // The provider runs after this function has returned: its copy of the pointer keeps the bytes
    // alive, while the gate is held by reference and must outlive the answer.
    auto bytes = body.bytes;
    response.set_content_provider(static_cast<std::size_t>(size - start), "application/zip",
        [bytes, start, cut, &gate](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            std::uint64_t const at = start + offset;
            std::uint64_t end = at + std::min<std::uint64_t>(length, 64 * 1024);
            // `offset` counts from the start of the answer, `cut.at` from the start of the body.
            // With start 100000 and a cut at 150000, the first piece is shortened to end at 150000
            // and the next call stops there. A cut before the start never applies, so a resumed
            // download can get past it.
            if (cut.kind != Interruption::Kind::None && cut.at >= at) {
                if (cut.at == at) {
                    if (cut.kind == Interruption::Kind::Stall)
                        gate.wait(cut.silence);
                    // Returning false makes httplib drop the connection short of the announced
                    // length.
                    return false;
                }
                end = std::min(end, cut.at);
            }
            return sink.write(reinterpret_cast<char const*>(bytes->data() + at), static_cast<std::size_t>(end - at));
        });
}

}
