#pragma once

#include "lib/event_sink.hpp"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace orvane {

// The events the native side sends the page, one struct per payload. The
// payloads' member names (`statusMessage` beside `product_name`) and the
// texts the page shows live in events.cpp alone.

// A job's progress bar: a download's download phase climbs towards 85 and
// carries the size text; its unpacking phase climbs from 85 and carries none;
// a repair's bar climbs to 100 and carries the size text of what it fetches.
struct DownloadProgressEvent {
    static constexpr char const* name = "download-progress";

    std::string download_id;
    std::string product_name;
    double progress { 0 };
    std::string tag;
    std::optional<std::string> size;
    int status { 200 };
    std::string status_message;

    static DownloadProgressEvent downloading(
        std::string download_id, std::string product_name, std::string tag, double progress, std::string size);
    static DownloadProgressEvent unzipping(
        std::string download_id, std::string product_name, std::string tag, double progress);
    static DownloadProgressEvent repairing(
        std::string download_id, std::string product_name, std::string tag, double progress, std::string size);

    bool operator==(DownloadProgressEvent const&) const = default;
};

// How the archive's transfer goes, about once a second while it is fetched
// and at the start of every further attempt.
struct DownloadTransferEvent {
    static constexpr char const* name = "download-transfer";

    std::string download_id;
    std::uint64_t received { 0 };
    // 0 when the server announced no length.
    std::uint64_t total { 0 };
    double bytes_per_second { 0 };
    // None when the total is unknown or nothing flows.
    std::optional<double> seconds_left;
    std::uint64_t stalled_seconds { 0 };
    std::size_t attempt { 1 };
    std::size_t attempts { 1 };

    bool operator==(DownloadTransferEvent const&) const = default;
};

// The last event of a job that installed or repaired its product (200) or
// whose download record the delivery service refused (400).
struct DoneAddingProductEvent {
    static constexpr char const* name = "done_adding_product";

    std::string download_id;
    int status { 200 };
    std::string message;

    static DoneAddingProductEvent installed(std::string download_id, std::string const& product_name);
    // A repair's outcome: what it repaired, or that nothing needed it.
    static DoneAddingProductEvent repaired(std::string download_id, std::string message);
    // The service answered 401.
    static DoneAddingProductEvent refused(std::string download_id);
    // The service answered any other status outside 2xx.
    static DoneAddingProductEvent failed(std::string download_id);

    bool operator==(DoneAddingProductEvent const&) const = default;
};

// The user closed the window while downloads run: the page asks whether to quit.
struct CloseRequestedEvent {
    static constexpr char const* name = "close-requested";

    std::size_t running { 0 };

    bool operator==(CloseRequestedEvent const&) const = default;
};

void to_json(nlohmann::json& payload, DownloadProgressEvent const& event);
void from_json(nlohmann::json const& payload, DownloadProgressEvent& event);
void to_json(nlohmann::json& payload, DownloadTransferEvent const& event);
void from_json(nlohmann::json const& payload, DownloadTransferEvent& event);
void to_json(nlohmann::json& payload, DoneAddingProductEvent const& event);
void from_json(nlohmann::json const& payload, DoneAddingProductEvent& event);
void to_json(nlohmann::json& payload, CloseRequestedEvent const& event);
void from_json(nlohmann::json const& payload, CloseRequestedEvent& event);

// Sends `event` under its name.
template <typename Event> void send_event(EventSink& events, Event const& event)
{
    events.emit(Event::name, nlohmann::json(event));
}

}
