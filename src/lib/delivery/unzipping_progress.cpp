#include "lib/delivery/unzipping_progress.hpp"

#include "lib/event_sink.hpp"

namespace orvane {

double unzipping_percentage(std::size_t entries_done, std::size_t entry_count)
{
    double const index = static_cast<double>(entries_done - 1);
    return 85.0 + index * 15.0 / static_cast<double>(entry_count);
}

void send_unzipping_progress(
    EventSink& events, ProgressLabels const& labels, std::size_t entries_done, std::size_t entry_count)
{
    nlohmann::json payload {
        { "id", labels.download_id },
        { "product_name", labels.product_name },
        { "progress", unzipping_percentage(entries_done, entry_count) },
        { "tag", labels.tag },
        { "status", 200 },
        { "statusMessage", "Unzipping..." },
    };
    try {
        events.emit("download-progress", std::move(payload));
    } catch (...) {
        // A lost progress event is harmless; the extraction goes on.
    }
}

}
