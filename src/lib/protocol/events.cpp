/*
 * Builds the payloads the page receives and converts them to and from JSON. The static functions
 * fill an event with its fixed status and message; send_event wraps it in nlohmann::json, which
 * finds the to_json overloads by argument-dependent lookup, so they must stay in the events' own
 * namespace. Each from_json reads the member names its to_json writes, so a renamed member has to
 * change in both. A required member that is missing or does not convert makes from_json throw, and
 * the event may then be partly filled.
 */
#include "lib/protocol/events.hpp"

namespace orvane {

using nlohmann::json;

DownloadProgressEvent DownloadProgressEvent::downloading(
    std::string download_id, std::string product_name, std::string tag, double progress, std::string size)
{
    // The values match the struct's members by position, so this list follows the declaration
    // order: progress comes before tag here, although the parameters have them the other way
    // round.
    return { std::move(download_id), std::move(product_name), progress, std::move(tag), std::move(size), 200,
        "Downloading..." };
}

DownloadProgressEvent DownloadProgressEvent::unzipping(
    std::string download_id, std::string product_name, std::string tag, double progress)
{
    // The nullopt makes to_json leave the size out, and from_json turns the absence back into
    // nullopt.
    return { std::move(download_id), std::move(product_name), progress, std::move(tag), std::nullopt, 200,
        "Unzipping..." };
}

DownloadProgressEvent DownloadProgressEvent::repairing(
    std::string download_id, std::string product_name, std::string tag, double progress, std::string size)
{
    return { std::move(download_id), std::move(product_name), progress, std::move(tag), std::move(size), 200,
        "Repairing..." };
}

DoneAddingProductEvent DoneAddingProductEvent::installed(std::string download_id, std::string const& product_name)
{
    return { std::move(download_id), 200, "Downloaded " + product_name };
}

DoneAddingProductEvent DoneAddingProductEvent::repaired(std::string download_id, std::string message)
{
    return { std::move(download_id), 200, std::move(message) };
}

DoneAddingProductEvent DoneAddingProductEvent::refused(std::string download_id)
{
    // A refusal and a failure both carry status 400, so only the message tells the page which of
    // the two happened.
    return { std::move(download_id), 400, "Download was refused. Please contact the support team." };
}

DoneAddingProductEvent DoneAddingProductEvent::failed(std::string download_id)
{
    return { std::move(download_id), 400, "Something went wrong, please try again." };
}

void to_json(json& payload, DownloadProgressEvent const& event)
{
    payload = { { "id", event.download_id }, { "product_name", event.product_name }, { "progress", event.progress },
        { "tag", event.tag }, { "status", event.status }, { "statusMessage", event.status_message } };
    // The unpacking phase sends no size member at all, not an empty one.
    if (event.size)
        payload["size"] = *event.size;
}

void from_json(json const& payload, DownloadProgressEvent& event)
{
    event.download_id = payload.at("id").get<std::string>();
    event.product_name = payload.at("product_name").get<std::string>();
    event.progress = payload.at("progress").get<double>();
    event.tag = payload.at("tag").get<std::string>();
    // A missing size is accepted, but a size of null is not: get<std::string> throws on it.
    event.size = payload.contains("size") ? std::optional(payload.at("size").get<std::string>()) : std::nullopt;
    event.status = payload.at("status").get<int>();
    event.status_message = payload.at("statusMessage").get<std::string>();
}

void to_json(json& payload, DownloadTransferEvent const& event)
{
    // Unlike the size above, secondsLeft is sent even without a value, as null. Both branches are
    // wrapped in json because the conditional needs one common type.
    payload = { { "id", event.download_id }, { "received", event.received }, { "total", event.total },
        { "bytesPerSecond", event.bytes_per_second },
        { "secondsLeft", event.seconds_left ? json(*event.seconds_left) : json(nullptr) },
        { "stalledSeconds", event.stalled_seconds }, { "attempt", event.attempt }, { "attempts", event.attempts } };
}

void from_json(json const& payload, DownloadTransferEvent& event)
{
    event.download_id = payload.at("id").get<std::string>();
    event.received = payload.at("received").get<std::uint64_t>();
    event.total = payload.at("total").get<std::uint64_t>();
    event.bytes_per_second = payload.at("bytesPerSecond").get<double>();
    // The member itself must be present, or at() throws; only its value may be null.
    json const& seconds_left = payload.at("secondsLeft");
    event.seconds_left = seconds_left.is_null() ? std::nullopt : std::optional(seconds_left.get<double>());
    event.stalled_seconds = payload.at("stalledSeconds").get<std::uint64_t>();
    event.attempt = payload.at("attempt").get<std::size_t>();
    event.attempts = payload.at("attempts").get<std::size_t>();
}

void to_json(json& payload, DoneAddingProductEvent const& event)
{
    // The id travels as downloadId in this payload, but as id in the progress and transfer events.
    payload = { { "downloadId", event.download_id }, { "status", event.status }, { "message", event.message } };
}

void from_json(json const& payload, DoneAddingProductEvent& event)
{
    event.download_id = payload.at("downloadId").get<std::string>();
    event.status = payload.at("status").get<int>();
    event.message = payload.at("message").get<std::string>();
}

void to_json(json& payload, CloseRequestedEvent const& event) { payload = { { "running", event.running } }; }

void from_json(json const& payload, CloseRequestedEvent& event)
{
    event.running = payload.at("running").get<std::size_t>();
}

}
