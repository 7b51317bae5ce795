/*
 * Downloads an archive from a local HTTP server that is scripted to drop, stall, ignore ranges or
 * refuse, and checks both the bytes received and the requests the client made to get them. serve()
 * must come first, since it stores the script, registers the route and starts the server;
 * download() then runs the client to its end, and asked() gives the headers it sent. The route
 * handler runs on the server's side while the test waits in download(), so the request record is
 * shared under m_mutex. Stalled answers wait on m_gate, which the fixture opens at teardown.
 */
#include "download_to_memory.hpp"
#include "lib/delivery/download_file.hpp"
#include "lib/delivery/http_client.hpp"
#include "loopback_server.hpp"
#include "ranged_body.hpp"
#include "support/recording_sink.hpp"

#include <gtest/gtest.h>
#include <mutex>

namespace orvane {
namespace {

    using testing::LoopbackServer;
    using testing::RecordingSink;
    using vendor_sim::BodyVersion;
    using vendor_sim::Interruption;
    using vendor_sim::RangeSupport;
    using vendor_sim::StallGate;
    using Kind = Interruption::Kind;

    // The same size and seed give the same bytes. The i / 251 term stops the bytes repeating every
    // 256 positions: with seed 1, byte 0 is 1 and byte 256 is 2, so a block joined at an offset
    // wrong by 256 shows up in a comparison.
    std::shared_ptr<std::vector<std::uint8_t> const> pattern(std::size_t size, unsigned seed)
    {
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(size);
        for (std::size_t i = 0; i < size; ++i)
            (*bytes)[i] = static_cast<std::uint8_t>((i * 131 + i / 251 + seed) & 0xFF);
        return bytes;
    }

    // What the archive route was asked, request by request.
    struct Asked {
        std::string range;
        std::string if_range;
    };

    // One answer of the scripted archive route: which version it offers,
    // whether it honours Range, and where it goes wrong.
    struct Answer {
        BodyVersion body;
        RangeSupport support { RangeSupport::Honoured };
        Interruption cut {};
        // Zero means the body is served by serve_ranged; another value is sent as the status with
        // a short text, and body, support and cut are then unused.
        int status { 0 };
    };

    class ResumeTest : public ::testing::Test {
    protected:
        // Runs before the members are destroyed, so a handler still held in a ten-minute stall is
        // let go instead of holding up the server's shutdown.
        ~ResumeTest() override { m_gate.open(); }

        // Serves the answers in order; the last one repeats.
        void serve(std::vector<Answer> answers)
        {
            // Stored without the lock, which is sound because the server starts at the end of this
            // function and no handler can run yet.
            m_answers = std::move(answers);
            m_server.server().Get("/a.zip", [this](httplib::Request const& request, httplib::Response& response) {
                // Copied out under the lock and served after it is released: a stalled answer that
                // kept the mutex would block asked() and later requests.
                Answer answer;
                {
                    std::lock_guard lock(m_mutex);
                    m_asked.push_back({ request.get_header_value("Range"), request.get_header_value("If-Range") });
                    // The request was just recorded, so the size is at least 1. With three
                    // answers, request 1 takes index 0 and request 5 takes index 2. The script
                    // must hold at least one answer, or the subtraction would wrap.
                    answer = m_answers[std::min(m_asked.size(), m_answers.size()) - 1];
                }
                if (answer.status != 0) {
                    response.status = answer.status;
                    response.set_content("no", "text/plain");
                    return;
                }
                vendor_sim::serve_ranged(request, response, answer.body, answer.support, answer.cut, m_gate);
            });
            m_server.start();
        }

        Result<std::vector<std::uint8_t>> download(std::size_t attempts = 5)
        {
            Result<HttpClient> client = HttpClient::create();
            // EXPECT and not ASSERT, because ASSERT returns without a value and this function has
            // to return a Result.
            EXPECT_TRUE(client);
            // The first value is how long the transfer may go without data. The list holds one
            // zero pause between attempts, so 5 attempts make 4 pauses. At least one attempt is
            // needed, as 0 - 1 would wrap to a huge vector.
            TransferPolicy const policy { std::chrono::milliseconds(300),
                std::vector<std::chrono::milliseconds>(attempts - 1) };
            return testing::download_to_memory(*client, m_server.url("/a.zip"), { "dl", "Kit", "sdk" }, m_sink, policy);
        }

        std::vector<Asked> asked()
        {
            std::lock_guard lock(m_mutex);
            return m_asked;
        }

        // Every download-phase event climbed and named the first answer's total.
        void expect_steady_progress()
        {
            // Starting at zero with a strict comparison means the first event must already show
            // progress and a repeated value fails. A download that starts over would fail too, so
            // this suits resumed transfers.
            double last = 0.0;
            for (auto const& payload : m_sink.payloads("download-progress")) {
                double const progress = payload.at("progress").get<double>();
                EXPECT_GT(progress, last);
                last = progress;
                EXPECT_EQ(payload.at("size"), m_sink.payloads("download-progress").front().at("size"));
            }
            // The loop passes when there are no events, so their presence is checked separately.
            EXPECT_FALSE(m_sink.payloads("download-progress").empty());
        }

        LoopbackServer m_server;
        RecordingSink m_sink;
        StallGate m_gate;
        // Guards m_asked, and the handler's reads of m_answers.
        std::mutex m_mutex;
        std::vector<Answer> m_answers;
        std::vector<Asked> m_asked;
    };

    // An open-ended range: 300000 gives "bytes=300000-", everything from that byte to the end.
    std::string range_from(std::size_t offset) { return "bytes=" + std::to_string(offset) + "-"; }

    TEST_F(ResumeTest, two_drops_are_resumed_with_range_and_the_entity_tag_into_the_same_bytes)
    {
        auto const bytes = pattern(900000, 1);
        BodyVersion const body { bytes, "\"v1\"", "Wed, 01 Apr 2026 10:00:00 GMT" };
        // Cut positions count from the start of the body, not of the answer: the second answer
        // begins at 300000 and breaks off at 600000, which is where the third request begins.
        serve({ { body, RangeSupport::Honoured, { Kind::Drop, 300000 } },
            { body, RangeSupport::Honoured, { Kind::Drop, 600000 } }, { body } });
        auto archive = download();
        ASSERT_TRUE(archive) << archive.error().message;
        EXPECT_EQ(*archive, *bytes);
        auto const requests = asked();
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[0].range, "");
        EXPECT_EQ(requests[1].range, range_from(300000));
        EXPECT_EQ(requests[1].if_range, "\"v1\"");
        EXPECT_EQ(requests[2].range, range_from(600000));
        expect_steady_progress();
    }

    TEST_F(ResumeTest, the_date_guards_the_range_when_there_is_no_strong_entity_tag)
    {
        // If-Range needs a strong validator, so a weak tag is as useless here as an empty one and
        // the date has to take its place.
        for (std::string const etag : { "", "W/\"weak\"" }) {
            SCOPED_TRACE(etag);
            RecordingSink sink;
            auto const bytes = pattern(200000, 2);
            BodyVersion const body { bytes, etag, "Thu, 02 Apr 2026 10:00:00 GMT" };
            LoopbackServer server;
            std::vector<Asked> seen;
            std::mutex mutex;
            server.server().Get("/a.zip", [&](httplib::Request const& request, httplib::Response& response) {
                bool first = false;
                {
                    std::lock_guard lock(mutex);
                    seen.push_back({ request.get_header_value("Range"), request.get_header_value("If-Range") });
                    // Just the first request is cut; the resumed one runs to the end.
                    first = seen.size() == 1;
                }
                vendor_sim::serve_ranged(request, response, body, RangeSupport::Honoured,
                    first ? Interruption { Kind::Drop, 50000 } : Interruption {}, m_gate);
            });
            server.start();
            Result<HttpClient> client = HttpClient::create();
            ASSERT_TRUE(client);
            auto archive = testing::download_to_memory(*client, server.url("/a.zip"), { "dl", "Kit", "sdk" }, sink,
                { std::chrono::milliseconds(300), std::vector<std::chrono::milliseconds>(4) });
            ASSERT_TRUE(archive) << archive.error().message;
            EXPECT_EQ(*archive, *bytes);
            std::lock_guard lock(mutex);
            ASSERT_EQ(seen.size(), 2u);
            EXPECT_EQ(seen[1].range, range_from(50000));
            EXPECT_EQ(seen[1].if_range, "Thu, 02 Apr 2026 10:00:00 GMT");
        }
    }

    TEST_F(ResumeTest, a_server_that_ignores_the_range_answers_200_and_the_download_starts_over)
    {
        auto const bytes = pattern(400000, 3);
        BodyVersion const body { bytes, "\"v1\"", "" };
        serve({ { body, RangeSupport::Ignored, { Kind::Drop, 200000 } }, { body, RangeSupport::Ignored } });
        auto archive = download();
        ASSERT_TRUE(archive) << archive.error().message;
        // Appending the second answer to the 200000 bytes already held would give 600000 bytes, so
        // equality shows that the old ones were dropped.
        EXPECT_EQ(*archive, *bytes);
        auto const requests = asked();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].range, range_from(200000));
    }

    TEST_F(ResumeTest, a_file_that_changed_fails_the_if_range_and_the_new_one_is_taken_whole)
    {
        auto const old_bytes = pattern(400000, 4);
        auto const new_bytes = pattern(300000, 5);
        serve({ { { old_bytes, "\"old\"", "" }, RangeSupport::Honoured, { Kind::Drop, 200000 } },
            { { new_bytes, "\"new\"", "" } } });
        auto archive = download();
        ASSERT_TRUE(archive) << archive.error().message;
        // Had the range been applied to the new file, the result would be 200000 old bytes
        // followed by the last 100000 new ones.
        EXPECT_EQ(*archive, *new_bytes);
        auto const requests = asked();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].if_range, "\"old\"");
    }

    TEST_F(ResumeTest, without_a_validator_the_next_attempt_asks_for_the_whole_body)
    {
        auto const bytes = pattern(300000, 6);
        BodyVersion const body { bytes, "", "" };
        serve({ { body, RangeSupport::Honoured, { Kind::Drop, 100000 } }, { body } });
        auto archive = download();
        ASSERT_TRUE(archive) << archive.error().message;
        EXPECT_EQ(*archive, *bytes);
        auto const requests = asked();
        ASSERT_EQ(requests.size(), 2u);
        // With neither tag nor date the client could not tell whether the file had changed, so the
        // bytes it holds are given up and no Range is sent.
        EXPECT_EQ(requests[1].range, "");
    }

    TEST_F(ResumeTest, a_stall_counts_as_a_drop_and_is_resumed)
    {
        auto const bytes = pattern(500000, 7);
        BodyVersion const body { bytes, "\"v1\"", "" };
        // Ten minutes is far beyond the 300 ms limit, so it is the client that has to give up on
        // the first answer.
        serve({ { body, RangeSupport::Honoured, { Kind::Stall, 250000, std::chrono::minutes(10) } }, { body } });
        auto archive = download();
        ASSERT_TRUE(archive) << archive.error().message;
        EXPECT_EQ(*archive, *bytes);
        auto const requests = asked();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].range, range_from(250000));
    }

    TEST_F(ResumeTest, when_the_attempts_are_used_up_the_last_interruption_is_the_failure)
    {
        auto const bytes = pattern(300000, 8);
        BodyVersion const body { bytes, "\"v1\"", "" };
        {
            serve({ { body, RangeSupport::Honoured, { Kind::Stall, 100000, std::chrono::minutes(10) } } });
            // One attempt leaves the pause list empty, so the first stall is final, and the 300 ms
            // limit appears in the message as 0.3 s.
            auto archive = download(1);
            ASSERT_FALSE(archive);
            EXPECT_EQ(archive.error().message, "Download stalled: no data arrived for 0.3 s");
            EXPECT_EQ(asked().size(), 1u);
        }
    }

    TEST_F(ResumeTest, a_body_that_keeps_breaking_off_fails_after_five_attempts_with_a_chunk_read_error)
    {
        auto const bytes = pattern(300000, 9);
        // Without a validator each attempt begins at byte 0 again, so the one repeated answer
        // breaks off at 100000 every time and no progress carries over.
        BodyVersion const body { bytes, "", "" };
        serve({ { body, RangeSupport::Honoured, { Kind::Drop, 100000 } } });
        auto archive = download();
        ASSERT_FALSE(archive);
        // rfind with position 0 tests for a prefix; the rest of the message is left open.
        EXPECT_EQ(archive.error().message.rfind("Chunk read error: ", 0), 0u) << archive.error().message;
        EXPECT_EQ(asked().size(), 5u);
    }

    TEST_F(ResumeTest, any_other_answer_to_a_resume_ends_the_download_with_a_text_naming_the_status)
    {
        auto const bytes = pattern(300000, 10);
        BodyVersion const body { bytes, "\"v1\"", "" };
        serve({ { body, RangeSupport::Honoured, { Kind::Drop, 100000 } }, { body, RangeSupport::Honoured, {}, 503 } });
        auto archive = download();
        ASSERT_FALSE(archive);
        // The test server may turn the status into 416 for a Range request; either is named.
        EXPECT_EQ(archive.error().message.rfind("The archive address answered ", 0), 0u) << archive.error().message;
        // Three attempts were still left, so the refusal was taken as final and not retried.
        EXPECT_EQ(asked().size(), 2u);
    }

}
}
