/*
 * Exercises the HTTP client and the run-time loading of libcurl against small local servers. The
 * client pushes each response into a reader, head first and then body bytes, and returns an
 * outcome with the failure kind, description, status and content type. Two readers defined here
 * probe that contract: one stores what it is given, the other throws from its body callback. The
 * remaining tests cover which protocols a redirect may use and how loading errors are worded.
 */
#include "download_to_memory.hpp"
#include "lib/delivery/curl_library.hpp"
#include "lib/delivery/download_file.hpp"
#include "lib/delivery/http_client.hpp"
#include "loopback_server.hpp"
#include "raw_http_server.hpp"
#include "support/recording_sink.hpp"

#include <gtest/gtest.h>
#include <stdexcept>

namespace orvane {
namespace {

    // A reader that fails the way careless code might: by throwing.
    class ThrowingReader final : public ResponseReader {
    public:
        // Stored before the body callback throws, so a test can tell that the head was delivered
        // first.
        void on_head(ResponseHead const& head) override { announced = head.announced_length; }
        Result<void> on_body(std::span<char const>) override { throw std::runtime_error("reader exploded"); }

        std::optional<std::uint64_t> announced;
    };

    // Counts heads and keeps the body of the latest response. Clearing at each head stops bytes of
    // an earlier response from mixing with the final one, and also makes a head wrongly reported
    // after the body visible as lost text.
    class KeepingReader final : public ResponseReader {
    public:
        void on_head(ResponseHead const&) override
        {
            ++heads;
            body.clear();
        }
        Result<void> on_body(std::span<char const> bytes) override
        {
            // Appends because a body may arrive in several pieces; the successful result lets the
            // transfer go on.
            body.append(bytes.data(), bytes.size());
            return {};
        }

        int heads { 0 };
        std::string body;
    };

    TEST(HttpClient, trailers_after_a_chunked_body_are_part_of_the_same_response)
    {
        // libcurl hands trailer lines to the header callback; one that looks
        // like a status line or holds only white space must not be read as
        // the start or the end of another head.
        testing::RawHttpServer server("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\n"
                                      "Transfer-Encoding: chunked\r\nTrailer: X-Checksum, X-Note\r\n"
                                      "Connection: close\r\n\r\n"
                                      "5\r\nhello\r\n6\r\n world\r\n0\r\n"
                                      "X-Checksum: 0d4a1185\r\nX-Note: HTTP/1.1 200 OK\r\n \r\n\r\n");
        Result<HttpClient> client = HttpClient::create();
        ASSERT_TRUE(client);
        KeepingReader reader;
        TransferOutcome const outcome = client->get(server.url("/a.zip"), reader);
        EXPECT_EQ(outcome.failure, TransferOutcome::Failure::None) << outcome.description;
        // A trailer mistaken for a new head would make this 2, and would also empty the body
        // checked next.
        EXPECT_EQ(reader.heads, 1);
        EXPECT_EQ(reader.body, "hello world");

        // The download keeps every byte it received.
        testing::RecordingSink events;
        // Fetches the same response again through the download path, which has its own reader. The
        // two chunks, 5 and 6 bytes, must come out as the 11 bytes of "hello world".
        Result<std::vector<std::uint8_t>> archive
            = testing::download_to_memory(*client, server.url("/a.zip"), { "dl-1", "Kit", "sdk" }, events);
        ASSERT_TRUE(archive) << archive.error().message;
        EXPECT_EQ(std::string(archive->begin(), archive->end()), "hello world");
    }

    TEST(HttpClient, a_transfer_that_starts_over_tls_may_only_be_redirected_over_tls)
    {
        struct Case {
            char const* url;
            std::string protocols;
        };
        Case const cases[] = {
            { "https://vendor.example/api/download?code=A", "https" },
            { "HTTPS://vendor.example/a.zip", "https" },
            { "http://127.0.0.1:8080/a.zip", "http,https" },
            { "HTTP://127.0.0.1/a.zip", "http,https" },
        };
        for (auto const& c : cases)
            EXPECT_EQ(redirect_protocols_for(c.url), c.protocols) << c.url;

        // Plain HTTP still follows a redirect to plain HTTP.
        testing::LoopbackServer server;
        // The target address is built when the request arrives, by which time the server has
        // started.
        server.server().Get("/moved.zip",
            [&](httplib::Request const&, httplib::Response& response) { response.set_redirect(server.url("/a.zip")); });
        server.server().Get("/a.zip", [](httplib::Request const&, httplib::Response& response) {
            response.set_content("PK", "application/zip");
        });
        server.start();
        Result<HttpClient> client = HttpClient::create();
        ASSERT_TRUE(client);
        KeepingReader reader;
        TransferOutcome const outcome = client->get(server.url("/moved.zip"), reader);
        EXPECT_EQ(outcome.failure, TransferOutcome::Failure::None) << outcome.description;
        // Only the redirect's target sends "PK", so this body proves that the second request was
        // made.
        EXPECT_EQ(reader.body, "PK");
    }

    TEST(HttpClient, an_exception_from_a_reader_ends_the_transfer_with_its_text_instead_of_crossing_libcurl)
    {
        testing::LoopbackServer server;
        server.server().Get("/a.zip", [](httplib::Request const&, httplib::Response& response) {
            // An unusual success status and a content type with a parameter show that the outcome
            // reports what the server sent, not defaults.
            response.status = 203;
            response.set_content(std::string(1000, 'a'), "application/zip; charset=binary");
        });
        server.start();
        Result<HttpClient> client = HttpClient::create();
        ASSERT_TRUE(client);
        ThrowingReader reader;
        TransferOutcome const outcome = client->get(server.url("/a.zip"), reader);
        // The head was accepted and the throw came from the body callback, so the failure belongs
        // to the body phase. Status, content type and announced length are still filled in,
        // because they were known before the throw.
        EXPECT_EQ(outcome.failure, TransferOutcome::Failure::DuringBody);
        EXPECT_EQ(outcome.description, "reader exploded");
        EXPECT_EQ(outcome.status, 203);
        EXPECT_EQ(outcome.content_type, "application/zip; charset=binary");
        EXPECT_EQ(reader.announced, 1000u);
    }

    TEST(CurlLibrary, a_library_that_cannot_be_opened_or_lacks_a_function_is_named_in_the_error)
    {
        struct Case {
            char const* soname;
            // Only the beginning is compared, because the loader may append its own explanation
            // after it.
            std::string error_start;
        };
        Case const cases[] = {
            { "libno-such-transfer-library.so.9",
                "The download library libno-such-transfer-library.so.9 could not be loaded: "
                "libno-such-transfer-library.so.9: cannot open shared object file" },
            // A real library, but not libcurl.
            { "libc.so.6", "The download library libc.so.6 could not be loaded: it has no function curl_global_init" },
        };
        // The first name fails when the library is opened. The second opens, then fails on the
        // lookup of curl_global_init, so the two rows cover separate steps of loading.
        for (auto const& c : cases) {
            Result<CurlLibrary> library = open_curl_library(c.soname);
            ASSERT_FALSE(library) << c.soname;
            EXPECT_EQ(library.error().message.substr(0, c.error_start.size()), c.error_start);
        }
        Result<CurlLibrary const*> curl = curl_library();
        ASSERT_TRUE(curl) << curl.error().message;
        // One function pointer from the loaded table is checked, to show that the real library was
        // resolved and not merely opened.
        EXPECT_NE((*curl)->multi_poll, nullptr);
    }

}
}
