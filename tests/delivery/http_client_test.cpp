#include "lib/delivery/http_client.hpp"
#include "loopback_server.hpp"

#include <gtest/gtest.h>
#include <stdexcept>

namespace orvane {
namespace {

    // A reader that fails the way careless code might: by throwing.
    class ThrowingReader final : public ResponseReader {
    public:
        void on_head(std::optional<std::uint64_t> length) override { announced = length; }
        Result<void> on_body(std::span<char const>) override { throw std::runtime_error("reader exploded"); }

        std::optional<std::uint64_t> announced;
    };

    TEST(HttpClient, an_exception_from_a_reader_ends_the_transfer_with_its_text_instead_of_crossing_libcurl)
    {
        testing::LoopbackServer server;
        server.server().Get("/a.zip", [](httplib::Request const&, httplib::Response& response) {
            response.status = 203;
            response.set_content(std::string(1000, 'a'), "application/zip; charset=binary");
        });
        server.start();
        Result<HttpClient> client = HttpClient::create();
        ASSERT_TRUE(client);
        ThrowingReader reader;
        TransferOutcome const outcome = client->get(server.url("/a.zip"), reader);
        EXPECT_EQ(outcome.failure, TransferOutcome::Failure::DuringBody);
        EXPECT_EQ(outcome.description, "reader exploded");
        EXPECT_EQ(outcome.status, 203);
        EXPECT_EQ(outcome.content_type, "application/zip; charset=binary");
        EXPECT_EQ(reader.announced, 1000u);
    }

}
}
