#include "lib/delivery/archive_buffer.hpp"
#include "lib/delivery/get_download_info.hpp"
#include "lib/delivery/http_client.hpp"
#include "loopback_server.hpp"
#include "raw_http_server.hpp"
#include "support/recording_sink.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

    using testing::RecordingSink;

    std::span<char const> bytes_of(std::string const& text) { return { text.data(), text.size() }; }

    TEST(ArchiveBufferLimit, bytes_past_the_limit_fail_with_a_text_and_the_buffer_never_grows_past_it)
    {
        std::string const too_large = "The archive is larger than the 0.01 MB this computer can hold in memory";
        std::string const piece(4000, 'a');

        // No length announced: the buffer grows with the body up to the limit.
        ArchiveBuffer unannounced(10000);
        unannounced.prepare(0);
        ASSERT_TRUE(unannounced.append(bytes_of(piece)));
        ASSERT_TRUE(unannounced.append(bytes_of(piece)));
        ASSERT_TRUE(unannounced.append(bytes_of(std::string(2000, 'b'))));
        Result<void> one_more = unannounced.append(bytes_of("c"));
        ASSERT_FALSE(one_more);
        EXPECT_EQ(one_more.error().message, too_large);
        std::vector<std::uint8_t> const held = unannounced.take();
        EXPECT_EQ(held.size(), 10000u);
        EXPECT_LE(held.capacity(), 10000u);

        // A length that lies high reserves no more than the limit and is no
        // failure by itself; the bytes that arrive decide.
        ArchiveBuffer lying(10000);
        lying.prepare(std::uint64_t { 1 } << 50);
        ASSERT_TRUE(lying.append(bytes_of(piece)));
        Result<void> past = lying.append(bytes_of(std::string(6001, 'd')));
        ASSERT_FALSE(past);
        EXPECT_EQ(past.error().message, too_large);
        EXPECT_LE(lying.take().capacity(), 10000u);
    }

    TEST(ArchiveBufferLimit, the_default_limit_is_half_the_physical_memory)
    {
        std::uint64_t const memory = static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES))
            * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        EXPECT_EQ(ArchiveBuffer::default_limit(), memory / 2);
    }

    class LookUpLimitTest : public ::testing::Test {
    protected:
        Result<DownloadInfo> look_up(std::string const& url)
        {
            Result<HttpClient> client = HttpClient::create();
            EXPECT_TRUE(client);
            return get_download_info(*client, url, "CODE", "dl-1", m_sink);
        }

        RecordingSink m_sink;
        std::string const m_too_large = "The delivery service's answer is larger than 1.00 MB";
    };

    TEST_F(LookUpLimitTest, an_answer_that_announces_more_than_a_megabyte_fails_before_it_is_stored)
    {
        testing::RawHttpServer server("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                      "Content-Length: 1099511627776\r\nConnection: close\r\n\r\n{\"message\":\"");
        Result<DownloadInfo> record = look_up(server.url("/api/download"));
        ASSERT_FALSE(record);
        EXPECT_EQ(record.error().message, m_too_large);
        EXPECT_TRUE(m_sink.events().empty());
    }

    TEST_F(LookUpLimitTest, an_answer_that_keeps_coming_past_a_megabyte_fails_and_one_of_a_megabyte_is_read)
    {
        testing::LoopbackServer server;
        server.server().Get("/api/download", [](httplib::Request const& request, httplib::Response& response) {
            std::size_t const total = download_record_limit + (request.get_param_value("code") == "CODE" ? 1 : 0);
            // Chunked: no length announced, only the bytes themselves.
            response.set_chunked_content_provider(
                "application/json", [total](std::size_t offset, httplib::DataSink& sink) {
                    if (offset >= total) {
                        sink.done();
                        return true;
                    }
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
        Result<DownloadInfo> blank = get_download_info(*client, server.url("/api/download"), "EXACT", "dl-2", m_sink);
        ASSERT_FALSE(blank);
        EXPECT_NE(blank.error().message, m_too_large);
        EXPECT_NE(blank.error().message.find("unexpected end of input"), std::string::npos) << blank.error().message;
        EXPECT_TRUE(m_sink.events().empty());
    }

}
}
