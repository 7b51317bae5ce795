/*
 * Downloads archives from a loopback server into memory and checks the bytes, the error text and
 * the progress events. The handlers play honest servers as well as ones that announce a wrong
 * length, announce none, break off, redirect or answer with an error page. Progress of the
 * download stage ends at 85, which leaves the rest of the scale to the steps that follow. Routes
 * are added before the server starts, and the events collect in a sink that the fixture creates
 * anew for each test.
 */
#include "download_to_memory.hpp"
#include "lib/delivery/download_file.hpp"
#include "lib/delivery/http_client.hpp"
#include "lib/delivery/size_text.hpp"
#include "loopback_server.hpp"
#include "support/recording_sink.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace orvane {
namespace {

    using testing::LoopbackServer;
    using testing::RecordingSink;

    // Fills the buffer with a repeatable pattern in which lost, doubled or swapped pieces show up.
    // The product alone would repeat every 256 bytes; the i / 251 term shifts it slowly. Byte 251
    // is 114, and byte 507, 256 further on, is 115.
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
        // Body and piece are captured by value, because the provider is called after the handler,
        // and with it possibly the caller's string, is gone.
        auto provider = [body, piece](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= body.size()) {
                sink.done();
                return true;
            }
            // The last piece is shorter: 400000 bytes in pieces of 16384 make 24 full ones and one
            // of 6784.
            std::size_t const length = std::min(piece, body.size() - offset);
            return sink.write(body.data() + offset, length);
        };
        // Chunked coding marks the end of the body by itself, so the Content-Length added below is
        // a mere claim and may be too low or too high without changing what is sent.
        response.set_chunked_content_provider("application/zip", provider);
        if (announced)
            response.set_header("Content-Length", std::to_string(*announced));
    }

    class DownloadFileTest : public ::testing::Test {
    protected:
        // Fetches a path from the fixture's server with a fixed id, product name and tag, which
        // the events must repeat. The policy holds four retry pauses of zero length, so tests with
        // failing bodies do not wait.
        Result<std::vector<std::uint8_t>> download(std::string const& path)
        {
            Result<HttpClient> client = HttpClient::create();
            EXPECT_TRUE(client);
            // Every attempt without a pause, so a body that keeps breaking
            // off uses up its attempts at once.
            TransferPolicy const policy { default_stall_time, std::vector<std::chrono::milliseconds>(4) };
            return testing::download_to_memory(
                *client, m_server.url(path), { "dl-9", "Deep Kit", "sdk" }, m_sink, policy);
        }

        static std::string text(std::vector<std::uint8_t> const& bytes) { return { bytes.begin(), bytes.end() }; }

        LoopbackServer m_server;
        RecordingSink m_sink;
    };

    TEST_F(DownloadFileTest, streams_the_whole_body_with_thinned_events_carrying_exactly_the_download_members)
    {
        // The odd 17 bytes keep the body off any round block size, and the size text still reads
        // 3.00 MB.
        std::string const body = pattern(3 * 1024 * 1024 + 17);
        m_server.server().Get("/a.zip", [&](httplib::Request const&, httplib::Response& response) {
            response.set_content(body, "application/zip");
        });
        m_server.start();

        Result<std::vector<std::uint8_t>> archive = download("/a.zip");
        ASSERT_TRUE(archive) << archive.error().message;
        EXPECT_EQ(text(*archive), body);

        auto const events = m_sink.payloads("download-progress");
        ASSERT_FALSE(events.empty());
        // Progress runs up to 85 and each event must be more than 0.5 above the one before, so
        // there is room for 170 at most.
        EXPECT_LE(events.size(), 170u);
        double last = 0.0;
        for (auto const& payload : events) {
            // The checks below name seven members, so the count rules out any further one.
            EXPECT_EQ(payload.size(), 7u);
            EXPECT_EQ(payload.at("id"), "dl-9");
            EXPECT_EQ(payload.at("product_name"), "Deep Kit");
            EXPECT_EQ(payload.at("tag"), "sdk");
            EXPECT_EQ(payload.at("size"), "3.00 MB");
            EXPECT_EQ(payload.at("status"), 200);
            EXPECT_EQ(payload.at("statusMessage"), "Downloading...");
            ASSERT_TRUE(payload.at("progress").is_number_float());
            double const progress = payload.at("progress").get<double>();
            // Since last starts at 0, the first event too must be past 0.5.
            EXPECT_GT(progress - last, 0.5);
            EXPECT_LE(progress, 85.0);
            last = progress;
        }
        // The last event need not be exactly 85, as a final step of 0.5 or less is thinned out.
        EXPECT_GT(last, 84.0);
    }

    TEST_F(DownloadFileTest, a_status_outside_2xx_ends_the_download_with_a_text_naming_it_and_2xx_bodies_count)
    {
        struct Case {
            int status;
            char const* expected;
        };
        // A null expected text marks the case that must succeed: 203 is within 2xx although it is
        // not 200.
        for (Case const c : { Case { 404, "The archive address answered 404 Not Found" },
                 Case { 403, "The archive address answered 403 Forbidden" },
                 Case { 500, "The archive address answered 500 Internal Server Error" }, Case { 203, nullptr } }) {
            SCOPED_TRACE(c.status);
            // A fresh server for each case lets the same path answer with another status.
            LoopbackServer server;
            server.server().Get("/a.zip", [&](httplib::Request const&, httplib::Response& response) {
                response.status = c.status;
                response.set_content("<html><body>page</body></html>", "text/html");
            });
            server.start();
            Result<HttpClient> client = HttpClient::create();
            ASSERT_TRUE(client);
            auto archive = testing::download_to_memory(*client, server.url("/a.zip"), { "dl", "P", "sdk" }, m_sink);
            if (!c.expected) {
                ASSERT_TRUE(archive) << archive.error().message;
                // The HTML page comes back unchanged, so at this level the status decides and not
                // the content type.
                EXPECT_EQ(text(*archive), "<html><body>page</body></html>");
                continue;
            }
            ASSERT_FALSE(archive);
            EXPECT_EQ(archive.error().message, c.expected);
        }
    }

    TEST_F(DownloadFileTest, follows_redirects_and_takes_the_length_of_the_final_response)
    {
        std::string const body = pattern(2 * 1024 * 1024);
        m_server.server().Get("/moved.zip", [](httplib::Request const&, httplib::Response& response) {
            response.set_redirect("/real.zip");
            // The redirect carries 500 bytes of its own. They must appear neither in the archive
            // nor in the size text, which is checked against the 2 MiB of the final body.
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

    TEST_F(DownloadFileTest, a_body_longer_than_announced_fails_and_progress_never_passes_85)
    {
        std::string const body = pattern(400000);
        // 400000 bytes come where 100000 were announced. Six pieces make 98304 bytes and the
        // seventh brings 114688, so the announced length is passed long before the body ends.
        m_server.server().Get("/liar.zip",
            [&](httplib::Request const&, httplib::Response& response) { serve_pieces(response, body, 16384, 100000); });
        m_server.start();
        Result<std::vector<std::uint8_t>> archive = download("/liar.zip");
        ASSERT_FALSE(archive);
        EXPECT_EQ(archive.error().message, "The archive server sent more than it announced");
        for (auto const& payload : m_sink.payloads("download-progress"))
            EXPECT_LE(payload.at("progress").get<double>(), 85.0);
    }

    TEST_F(DownloadFileTest, without_a_length_reports_finite_progress_and_the_received_size_then_85)
    {
        std::string const body = pattern(3 * 1024 * 1024 + 5);
        m_server.server().Get("/stream.zip", [&](httplib::Request const&, httplib::Response& response) {
            // With no announced length there is no total to measure progress against.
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
            // A division by a missing or zero length would show up here as infinity or NaN.
            EXPECT_TRUE(std::isfinite(payload.at("progress").get<double>()));
            EXPECT_NE(payload.at("size"), "0.00 MB");
        }
        // Progress starts at 0 and the closing event sets 85; in between, the growing size is what
        // tells the user that data arrives.
        EXPECT_EQ(payloads.front().at("progress"), 0.0);
        EXPECT_EQ(payloads.back().at("progress"), 85.0);
        EXPECT_EQ(payloads.back().at("size"), "3.00 MB");
        // One event per further MiB, plus the closing one.
        EXPECT_LE(payloads.size(), 5u);
    }

    TEST_F(DownloadFileTest, a_body_that_breaks_off_fails_with_a_chunk_read_error)
    {
        m_server.server().Get("/cut.zip", [](httplib::Request const&, httplib::Response& response) {
            // Announces 1000000 bytes but sends three pieces of 100000. Returning false then makes
            // the server drop the connection in the middle of the body.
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
        // rfind with position 0 can match only at the start, so this is a test for the prefix.
        ASSERT_EQ(archive.error().message.rfind(prefix, 0), 0u) << archive.error().message;
        // Some description of the cause must follow the prefix.
        EXPECT_GT(archive.error().message.size(), prefix.size());
        EXPECT_FALSE(m_sink.events().empty());
    }

    TEST_F(DownloadFileTest, no_connection_fails_with_the_client_description_alone)
    {
        // The server is started to get a real port and destroyed at the end of the block, so the
        // address is well formed but nothing should be listening there.
        std::string url;
        {
            LoopbackServer closed;
            closed.start();
            url = closed.url("/a.zip");
        }
        Result<HttpClient> client = HttpClient::create();
        ASSERT_TRUE(client);
        Result<std::vector<std::uint8_t>> archive
            = testing::download_to_memory(*client, url, { "dl", "P", "sdk" }, m_sink);
        ASSERT_FALSE(archive);
        EXPECT_EQ(archive.error().message.find("Chunk read error"), std::string::npos);
        // Leaving out the first letter matches both "Connect" and "connect".
        EXPECT_NE(archive.error().message.find("onnect"), std::string::npos) << archive.error().message;
        // Not one byte arrived, so there was no progress to report.
        EXPECT_TRUE(m_sink.events().empty());
    }

    TEST_F(DownloadFileTest, a_length_lying_far_too_high_is_asked_again_and_never_counted_as_complete)
    {
        // 64 GiB announced, 4 MiB sent and the body ends cleanly: the rest is
        // asked for again, and the download fails once the attempts are used
        // up; the file never held more than was sent.
        std::string const body = pattern(4 * 1024 * 1024);
        m_server.server().Get("/inflated.zip", [&](httplib::Request const&, httplib::Response& response) {
            // The braces make the shifted value a std::size_t; as an int, 64 << 30 would overflow.
            serve_pieces(response, body, 65536, std::size_t { 64 } << 30);
        });
        m_server.start();
        Result<std::vector<std::uint8_t>> archive = download("/inflated.zip");
        ASSERT_FALSE(archive);
        EXPECT_EQ(archive.error().message, "Chunk read error: the archive ended early");
        // 4 MiB of 64 GiB is one part in 16384, so even a few repeats stay far below one point of
        // progress.
        for (auto const& payload : m_sink.payloads("download-progress"))
            EXPECT_LT(payload.at("progress").get<double>(), 1.0);
    }

}
}
