#include "lib/delivery/get_download_info.hpp"

#include "lib/delivery/body_text.hpp"
#include "lib/delivery/form_urlencode.hpp"
#include "lib/delivery/http_client.hpp"
#include "lib/delivery/size_text.hpp"
#include "lib/event_sink.hpp"

namespace orvane {

namespace {

    class WholeBody final : public ResponseReader {
    public:
        void on_head(ResponseHead const& head) override { m_announced = head.announced_length.value_or(0); }
        Result<void> on_body(std::span<char const> bytes) override
        {
            if (m_announced > download_record_limit || bytes.size() > download_record_limit - m_body.size())
                return Error { "The delivery service's answer is larger than " + size_text(download_record_limit) };
            m_body.append(bytes.data(), bytes.size());
            return {};
        }
        std::string const& body() const { return m_body; }

    private:
        std::string m_body;
        std::uint64_t m_announced { 0 };
    };

    std::string lookup_url(std::string const& service_url, std::string const& product_code)
    {
        char const separator = service_url.find('?') == std::string::npos ? '?' : '&';
        return service_url + separator + "code=" + form_urlencode(product_code);
    }

    void send_refusal(EventSink& events, std::string const& download_id, char const* message)
    {
        events.emit(
            "done_adding_product", { { "downloadId", download_id }, { "status", 400 }, { "message", message } });
    }

}

Result<DownloadInfo> get_download_info(HttpClient& client, std::string const& service_url,
    std::string const& product_code, std::string const& download_id, EventSink& events, TransferLimits const& limits)
{
    WholeBody body;
    TransferOutcome const outcome = client.get(lookup_url(service_url, product_code), body, limits);
    // A body that broke off is a failure of the transfer, whatever the status
    // said: the page hears nothing, the job's reply carries the description.
    if (outcome.failure != TransferOutcome::Failure::None)
        return Error { outcome.description };
    std::string const text = decode_body_text(body.body(), outcome.content_type);

    if (outcome.status == 401) {
        send_refusal(events, download_id, refused_message);
        return Error { "Download was refused" };
    }
    if (outcome.status < 200 || outcome.status > 299) {
        send_refusal(events, download_id, general_failure_message);
        return Error { "Something went wrong" };
    }
    return decode_download_info(text);
}

}
