/*
 * Checks that the look-up of a download record refuses to read an answer above a fixed size,
 * whether the size is announced in the header or only shows as the bytes arrive. One test uses a
 * raw server that can send a false header, the other a normal server that streams blanks. An
 * answer of exactly the limit must still reach the JSON parser.
 */
#include "lib/delivery/get_download_info.hpp"
#include "lib/delivery/http_client.hpp"
#include "loopback_server.hpp"
#include "raw_http_server.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

    class LookUpLimitTest : public ::testing::Test {
    protected:
        // Looks up the fixed code "CODE" and splits the outcome: the record is returned, and
        // whether a refusal came with it stays in m_refused. A failed client is reported with
        // EXPECT because ASSERT cannot be used in a function that returns a value.
        Result<DownloadInfo> look_up(std::string const& url)
        {
            Result<HttpClient> client = HttpClient::create();
            EXPECT_TRUE(client);
            RecordLookup lookup = get_download_info(*client, url, "CODE");
            m_refused = lookup.refusal.has_value();
            return std::move(lookup.record);
        }

        bool m_refused { false };
        std::string const m_too_large = "The delivery service's answer is larger than 1.00 MB";
    };

    TEST_F(LookUpLimitTest, an_answer_that_announces_more_than_a_megabyte_fails_before_it_is_stored)
    {
        // The header announces 1 TiB, but only the first few bytes of a JSON text follow, so the
        // size error can come only from the announced length.
        testing::RawHttpServer server("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                      "Content-Length: 1099511627776\r\nConnection: close\r\n\r\n{\"message\":\"");
        Result<DownloadInfo> record = look_up(server.url("/api/download"));
        ASSERT_FALSE(record);
        EXPECT_EQ(record.error().message, m_too_large);
        EXPECT_FALSE(m_refused);
    }

    TEST_F(LookUpLimitTest, an_answer_that_keeps_coming_past_a_megabyte_fails_and_one_of_a_megabyte_is_read)
    {
        testing::LoopbackServer server;
        server.server().Get("/api/download", [](httplib::Request const& request, httplib::Response& response) {
            // "CODE" gets one byte more than the limit and any other code exactly the limit, so
            // the two requests sit on either side of the boundary.
            std::size_t const total = download_record_limit + (request.get_param_value("code") == "CODE" ? 1 : 0);
            // Chunked: no length announced, only the bytes themselves.
            response.set_chunked_content_provider(
                "application/json", [total](std::size_t offset, httplib::DataSink& sink) {
                    if (offset >= total) {
                        sink.done();
                        return true;
                    }
                    // The last piece is cut to what is left, so the total is met to the byte.
                    std::string const piece(std::min<std::size_t>(65536, total - offset), ' ');
                    return sink.write(piece.data(), piece.size());
                });
        });
        server.start();
        Result<DownloadInfo> record = look_up(server.url("/api/download"));
        ASSERT_FALSE(record);
        EXPECT_EQ(record.error().message, m_too_large);

        Result<HttpClient> client = HttpClient::create();
        ASSERT_TRUE(client);
        RecordLookup const blank_lookup = get_download_info(*client, server.url("/api/download"), "EXACT");
        Result<DownloadInfo> const& blank = blank_lookup.record;
        ASSERT_FALSE(blank);
        EXPECT_NE(blank.error().message, m_too_large);
        // This is the parser's complaint about a text of nothing but blanks, which shows that the
        // whole body was accepted and handed on.
        EXPECT_NE(blank.error().message.find("unexpected end of input"), std::string::npos) << blank.error().message;
        EXPECT_FALSE(blank_lookup.refusal);
    }

}
}
