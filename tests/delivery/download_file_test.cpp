#include "lib/delivery/download_file.hpp"
#include "lib/delivery/http_client.hpp"
#include "lib/delivery/size_text.hpp"
#include "loopback_server.hpp"
#include "support/recording_sink.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace orvane {
namespace {

    using testing::LoopbackServer;
    using testing::RecordingSink;

    std::string pattern(std::size_t size)
    {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
        return bytes;
    }

    // Serves `body` in pieces of `piece` bytes, optionally with a Content-Length
    // header of `announced` and chunked transfer coding (no length known).
    void serve_pieces(
        httplib::Response& response, std::string const& body, std::size_t piece, std::optional<std::size_t> announced)
    {
        auto provider = [body, piece](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= body.size()) {
                sink.done();
                return true;
            }
            std::size_t const length = std::min(piece, body.size() - offset);
            return sink.write(body.data() + offset, length);
        };
        response.set_chunked_content_provider("application/zip", provider);
        if (announced)
            response.set_header("Content-Length", std::to_string(*announced));
    }

    class DownloadFileTest : public ::testing::Test {
    protected:
        Result<std::vector<std::uint8_t>> download(std::string const& path)
        {
            Result<HttpClient> client = HttpClient::create();
            EXPECT_TRUE(client);
            // Every attempt without a pause, so a body that keeps breaking
            // off uses up its attempts at once.
            TransferPolicy const policy { default_stall_time, std::vector<std::chrono::milliseconds>(4) };
            return download_file(*client, m_server.url(path), { "dl-9", "Deep Kit", "sdk" }, m_sink, policy);
        }

        static std::string text(std::vector<std::uint8_t> const& bytes) { return { bytes.begin(), bytes.end() }; }

        LoopbackServer m_server;
        RecordingSink m_sink;
    };

    TEST_F(DownloadFileTest, streams_the_whole_body_with_thinned_events_carrying_exactly_the_download_members)
    {
        std::string const body = pattern(3 * 1024 * 1024 + 17);
        m_server.server().Get("/a.zip", [&](httplib::Request const&, httplib::Response& response) {
            response.set_content(body, "application/zip");
        });
        m_server.start();

        Result<std::vector<std::uint8_t>> archive = download("/a.zip");
        ASSERT_TRUE(archive) << archive.error().message;
        EXPECT_EQ(text(*archive), body);

        auto const events = m_sink.events();
        ASSERT_FALSE(events.empty());
        EXPECT_LE(events.size(), 170u);
        double last = 0.0;
        for (auto const& event : events) {
            EXPECT_EQ(event.name, "download-progress");
            auto const& payload = event.payload;
            EXPECT_EQ(payload.size(), 7u);
            EXPECT_EQ(payload.at("id"), "dl-9");
            EXPECT_EQ(payload.at("product_name"), "Deep Kit");
            EXPECT_EQ(payload.at("tag"), "sdk");
            EXPECT_EQ(payload.at("size"), "3.00 MB");
            EXPECT_EQ(payload.at("status"), 200);
            EXPECT_EQ(payload.at("statusMessage"), "Downloading...");
            ASSERT_TRUE(payload.at("progress").is_number_float());
            double const progress = payload.at("progress").get<double>();
            EXPECT_GT(progress - last, 0.5);
            EXPECT_LE(progress, 85.0);
            last = progress;
        }
        EXPECT_GT(last, 84.0);
    }

    TEST_F(DownloadFileTest, takes_any_status_body_as_the_archive)
    {
        m_server.server().Get("/missing.zip", [](httplib::Request const&, httplib::Response& response) {
            response.status = 404;
            response.set_content("<html><body>Not Found</body></html>", "text/html");
        });
        m_server.start();
        Result<std::vector<std::uint8_t>> archive = download("/missing.zip");
        ASSERT_TRUE(archive) << archive.error().message;
        EXPECT_EQ(text(*archive), "<html><body>Not Found</body></html>");
    }

    TEST_F(DownloadFileTest, follows_redirects_and_takes_the_length_of_the_final_response)
    {
        std::string const body = pattern(2 * 1024 * 1024);
        m_server.server().Get("/moved.zip", [](httplib::Request const&, httplib::Response& response) {
            response.set_redirect("/real.zip");
            response.set_content(std::string(500, 'r'), "text/plain");
        });
        m_server.server().Get("/real.zip", [&](httplib::Request const&, httplib::Response& response) {
            response.set_content(body, "application/zip");
        });
        m_server.start();
        Result<std::vector<std::uint8_t>> archive = download("/moved.zip");
        ASSERT_TRUE(archive) << archive.error().message;
        EXPECT_EQ(text(*archive), body);
        auto const payloads = m_sink.payloads("download-progress");
        ASSERT_FALSE(payloads.empty());
        EXPECT_EQ(payloads.back().at("size"), "2.00 MB");
    }

    TEST_F(DownloadFileTest, a_length_lying_low_yields_percentages_above_85)
    {
        std::string const body = pattern(400000);
        m_server.server().Get("/liar.zip",
            [&](httplib::Request const&, httplib::Response& response) { serve_pieces(response, body, 16384, 100000); });
        m_server.start();
        Result<std::vector<std::uint8_t>> archive = download("/liar.zip");
        ASSERT_TRUE(archive) << archive.error().message;
        EXPECT_EQ(archive->size(), body.size());
        auto const payloads = m_sink.payloads("download-progress");
        ASSERT_FALSE(payloads.empty());
        EXPECT_GT(payloads.back().at("progress").get<double>(), 85.0);
        EXPECT_EQ(payloads.back().at("size"), size_text(100000));
    }

    TEST_F(DownloadFileTest, without_a_length_reports_finite_progress_and_the_received_size_then_85)
    {
        std::string const body = pattern(3 * 1024 * 1024 + 5);
        m_server.server().Get("/stream.zip", [&](httplib::Request const&, httplib::Response& response) {
            serve_pieces(response, body, 65536, std::nullopt);
        });
        m_server.start();
        Result<std::vector<std::uint8_t>> archive = download("/stream.zip");
        ASSERT_TRUE(archive) << archive.error().message;
        EXPECT_EQ(text(*archive), body);

        auto const payloads = m_sink.payloads("download-progress");
        ASSERT_GE(payloads.size(), 2u);
        for (auto const& payload : payloads) {
            ASSERT_TRUE(payload.at("progress").is_number());
            EXPECT_TRUE(std::isfinite(payload.at("progress").get<double>()));
            EXPECT_NE(payload.at("size"), "0.00 MB");
        }
        EXPECT_EQ(payloads.front().at("progress"), 0.0);
        EXPECT_EQ(payloads.back().at("progress"), 85.0);
        EXPECT_EQ(payloads.back().at("size"), "3.00 MB");
        // One event per further MiB, plus the closing one.
        EXPECT_LE(payloads.size(), 5u);
    }

    TEST_F(DownloadFileTest, a_body_that_breaks_off_fails_with_a_chunk_read_error)
    {
        m_server.server().Get("/cut.zip", [](httplib::Request const&, httplib::Response& response) {
            response.set_content_provider(
                1000000, "application/zip", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (offset >= 300000)
                        return false;
                    std::string const piece(100000, 'z');
                    return sink.write(piece.data(), piece.size());
                });
        });
        m_server.start();
        Result<std::vector<std::uint8_t>> archive = download("/cut.zip");
        ASSERT_FALSE(archive);
        std::string const prefix = "Chunk read error: ";
        ASSERT_EQ(archive.error().message.rfind(prefix, 0), 0u) << archive.error().message;
        EXPECT_GT(archive.error().message.size(), prefix.size());
        EXPECT_FALSE(m_sink.events().empty());
    }

    TEST_F(DownloadFileTest, no_connection_fails_with_the_client_description_alone)
    {
        std::string url;
        {
            LoopbackServer closed;
            closed.start();
            url = closed.url("/a.zip");
        }
        Result<HttpClient> client = HttpClient::create();
        ASSERT_TRUE(client);
        Result<std::vector<std::uint8_t>> archive = download_file(*client, url, { "dl", "P", "sdk" }, m_sink);
        ASSERT_FALSE(archive);
        EXPECT_EQ(archive.error().message.find("Chunk read error"), std::string::npos);
        EXPECT_NE(archive.error().message.find("onnect"), std::string::npos) << archive.error().message;
        EXPECT_TRUE(m_sink.events().empty());
    }

    long peak_rss_kib()
    {
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    }

    TEST_F(DownloadFileTest, a_length_lying_far_too_high_costs_no_more_memory_than_the_bytes_received)
    {
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer writes shadow memory for the whole reservation.
        GTEST_SKIP() << "resident memory is not measurable under AddressSanitizer";
#endif
        // 64 GiB announced, 4 MiB sent: the reserve is capped and only pages
        // near the write position are ever made present.
        std::string const body = pattern(4 * 1024 * 1024);
        m_server.server().Get("/inflated.zip", [&](httplib::Request const&, httplib::Response& response) {
            serve_pieces(response, body, 65536, std::size_t { 64 } << 30);
        });
        m_server.start();
        long const before = peak_rss_kib();
        Result<std::vector<std::uint8_t>> archive = download("/inflated.zip");
        long const grown_kib = peak_rss_kib() - before;
        ASSERT_TRUE(archive) << archive.error().message;
        EXPECT_EQ(text(*archive), body);
        EXPECT_LT(grown_kib, 256 * 1024);
        auto const payloads = m_sink.payloads("download-progress");
        EXPECT_TRUE(payloads.empty());
    }

}
}
