#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}

namespace orvane::vendor_sim {

// One version of a body as a server offers it, with the validators a
// client may guard a range request with (empty: not sent).
struct BodyVersion {
    std::shared_ptr<std::vector<std::uint8_t> const> bytes;
    std::string etag;
    std::string last_modified;
};

enum class RangeSupport { Honoured, Ignored };

// Holds silent answers until it opens or their time is up, so a silence
// never outlives the server: opening is safe from a signal handler, and the
// waits look at it every 50 ms.
class StallGate {
public:
    void open() { m_open.store(true); }
    void wait(std::chrono::milliseconds longest) const;

private:
    std::atomic<bool> m_open { false };
};

// Where and how one answer goes wrong, at an absolute offset of the body:
// it breaks off there (Drop), or sends nothing more for `silence` and then
// breaks off (Stall).
struct Interruption {
    enum class Kind { None, Drop, Stall };
    Kind kind { Kind::None };
    std::uint64_t at { 0 };
    std::chrono::milliseconds silence { 0 };
};

// The first byte a request asks for with "Range: bytes=N-", when If-Range
// (absent, or naming this version's entity tag or date) lets it have a part.
std::optional<std::uint64_t> granted_range(httplib::Request const& request, BodyVersion const& body);

// Answers with `body`: 206 and the rest from the granted range on (with
// Content-Range), or 200 and the whole body, with the version's validators.
// At `cut.at` the answer breaks off, or first goes silent at the gate. With RangeSupport::Ignored every request gets
// the whole body.
void serve_ranged(httplib::Request const& request, httplib::Response& response, BodyVersion const& body,
    RangeSupport support, Interruption cut, StallGate const& gate);

}
