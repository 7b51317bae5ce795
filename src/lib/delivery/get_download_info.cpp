/*
 * Looks up a product's download record over HTTP and sorts the answer into a record, a transfer
 * failure or a refusal. WholeBody gathers the body under a size limit while the client runs; only
 * after the transfer succeeds is the text decoded and the status judged. refusal_event turns a
 * refusal into the event for the page.
 */
#include "lib/delivery/get_download_info.hpp"

#include "lib/delivery/body_text.hpp"
#include "lib/delivery/form_urlencode.hpp"
#include "lib/delivery/http_client.hpp"
#include "lib/delivery/size_text.hpp"

namespace orvane {

namespace {

    class WholeBody final : public ResponseReader {
    public:
        // Without an announced length this stays 0, leaving the count of received bytes as the
        // guard.
        void on_head(ResponseHead const& head) override { m_announced = head.announced_length.value_or(0); }
        Result<void> on_body(std::span<char const> bytes) override
        {
            // The subtraction cannot wrap, because `m_body` never grows past the limit. With
            // 1,048,000 bytes held, a piece of 576 still fits and one of 577 fails.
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
        // A service URL that already carries a query gets the code as a further parameter.
        char const separator = service_url.find('?') == std::string::npos ? '?' : '&';
        return service_url + separator + "code=" + form_urlencode(product_code);
    }

}

RecordLookup get_download_info(
    HttpClient& client, std::string const& service_url, std::string const& product_code, TransferLimits const& limits)
{
    WholeBody body;
    TransferOutcome const outcome = client.get(lookup_url(service_url, product_code), body, limits);
    // A body that broke off is a failure of the transfer, whatever the status
    // said: the page hears nothing, the job's reply carries the description.
    if (outcome.failure != TransferOutcome::Failure::None)
        return { Error { outcome.description } };
    std::string const text = decode_body_text(body.body(), outcome.content_type);

    if (outcome.status == 401)
        return { Error { "Download was refused" }, ServiceRefusal::NotAuthorised };
    if (outcome.status < 200 || outcome.status > 299)
        return { Error { "Something went wrong" }, ServiceRefusal::Failed };
    return { decode_download_info(text) };
}

DoneAddingProductEvent refusal_event(ServiceRefusal refusal, std::string download_id)
{
    return refusal == ServiceRefusal::NotAuthorised ? DoneAddingProductEvent::refused(std::move(download_id))
                                                    : DoneAddingProductEvent::failed(std::move(download_id));
}

}
