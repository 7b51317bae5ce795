/*
 * Runs the download record look-up over real HTTP against a loopback server and checks the record,
 * the error message and the refusal that come back. In the fixture tests a reply is stored under a
 * product code and that code is then looked up; the handler picks the reply by the code in the
 * query, and a code without an entry gets the valid record. Three outcomes are told apart: a
 * decoded record, a refusal caused by the status, and a failure without a refusal when the body is
 * invalid or the transfer breaks. Bad bodies are mostly derived from one valid record by changing
 * a single member.
 */
#include "lib/delivery/get_download_info.hpp"
#include "lib/delivery/http_client.hpp"
#include "loopback_server.hpp"

#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>

namespace orvane {
namespace {

    using testing::LoopbackServer;

    // The defaults describe a successful JSON reply, so a case spells out just what differs from
    // that.
    struct Canned {
        int status { 200 };
        std::string body;
        std::string content_type { "application/json" };
    };

    // The count is the largest unsigned 32-bit value, so decoding this record also covers the
    // upper end of the range. The text must begin with "{" directly followed by a member, because
    // with_member inserts at index 1.
    std::string const valid_record
        = R"({"message":"ok","url":"http://127.0.0.1:1/a.zip","file_name":"Deep Kit.zip",)"
          R"("product_name":"Deep Kit","product_key":"deep-kit","download_count":4294967295,)"
          R"("tag":"sdk","specs":"24-bit","description":"Drums","release_date":"2026-01-02"})";

    // Works on the text, since a parsed JSON object could not hold the same key twice. The new
    // member goes right after the opening brace and before the original ones: "download_count":3
    // gives {"download_count":3,"message":"ok",... with the original count still further on.
    std::string with_member(std::string const& member_json)
    {
        std::string text = valid_record;
        text.insert(1, member_json + ",");
        return text;
    }

    std::string without_member(std::string const& name)
    {
        // ordered_json keeps the members in their written order, so the result differs from the
        // valid record by the erased member alone.
        nlohmann::ordered_json record = nlohmann::ordered_json::parse(valid_record);
        record.erase(name);
        return record.dump();
    }

    // The value is JSON text, not a plain string: 7 gives a number, while "7" with its quotes
    // gives a string. Text that is not valid JSON makes parse throw inside the test.
    std::string replacing_member(std::string const& name, std::string const& value_json)
    {
        nlohmann::ordered_json record = nlohmann::ordered_json::parse(valid_record);
        record[name] = nlohmann::ordered_json::parse(value_json);
        return record.dump();
    }

    // A delivery service that answers each code with a canned response and
    // remembers what arrived.
    class DeliveryServiceTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            // The route is registered before the server starts, so it is in place for the first
            // request.
            m_server.server().Get(
                "/api/download", [this](httplib::Request const& request, httplib::Response& response) {
                    std::string const code = request.get_param_value("code");
                    {
                        // The handler runs on a thread of the server while the test reads these
                        // lists on its own thread. One lock around all three appends keeps them in
                        // step: index i in each list belongs to the same request.
                        std::lock_guard guard(m_mutex);
                        m_codes.push_back(code);
                        m_targets.push_back(request.target);
                        m_param_counts.push_back(request.params.size());
                    }
                    auto found = m_canned.find(code);
                    // An unknown code is answered with the valid record, so tests about the
                    // request itself need no entry in m_canned.
                    Canned const canned = found == m_canned.end() ? Canned { 200, valid_record } : found->second;
                    response.status = canned.status;
                    response.set_content(canned.body, canned.content_type.c_str());
                });
            m_server.start();
        }

        // Performs one look-up with a client of its own and splits the answer: the record or error
        // is returned, and whether there was a refusal is left in m_refused. Which refusal it was
        // is dropped, so a test that needs the kind calls get_download_info directly.
        Result<DownloadInfo> look_up(std::string const& code)
        {
            Result<HttpClient> client = HttpClient::create();
            // EXPECT is used because the ASSERT macros return without a value, which does not
            // compile in a function that returns a Result.
            EXPECT_TRUE(client);
            RecordLookup lookup = get_download_info(*client, m_server.url("/api/download"), code);
            // Overwritten by each call, so it tells about the latest look-up.
            m_refused = lookup.refusal.has_value();
            // A member of a local object is not moved implicitly on return, hence the explicit
            // move.
            return std::move(lookup.record);
        }

        LoopbackServer m_server;
        bool m_refused { false };
        std::map<std::string, Canned> m_canned;
        std::mutex m_mutex;
        // The code after the server has decoded the query; m_targets keeps the path and query as
        // they came over the wire.
        std::vector<std::string> m_codes;
        std::vector<std::string> m_targets;
        std::vector<std::size_t> m_param_counts;
    };

    TEST_F(DeliveryServiceTest, decodes_a_valid_record_field_by_field)
    {
        Result<DownloadInfo> record = look_up("GOOD");
        ASSERT_TRUE(record) << record.error().message;
        DownloadInfo const expected { "ok", "http://127.0.0.1:1/a.zip", "Deep Kit.zip", "Deep Kit", "deep-kit",
            4294967295u, "sdk", "24-bit", "Drums", "2026-01-02" };
        EXPECT_EQ(*record, expected);
        EXPECT_FALSE(m_refused);
    }

    TEST_F(DeliveryServiceTest, refused_and_failed_statuses_are_refusals_that_fail_the_look_up)
    {
        struct Case {
            int status;
            std::string body;
            std::string reply;
            ServiceRefusal refusal;
        };
        // The status decides before the body is considered: a 500 carrying a perfectly valid
        // record still fails. 401 has its own message and refusal, the other statuses share one,
        // and the body of the reply does not show up in the message.
        Case const cases[] = {
            { 401, R"({"error":"unauthorised"})", "Download was refused", ServiceRefusal::NotAuthorised },
            { 401, "", "Download was refused", ServiceRefusal::NotAuthorised },
            { 404, "<html>not here</html>", "Something went wrong", ServiceRefusal::Failed },
            { 500, valid_record, "Something went wrong", ServiceRefusal::Failed },
            { 302, "", "Something went wrong", ServiceRefusal::Failed },
            { 403, "", "Something went wrong", ServiceRefusal::Failed },
            { 503, "busy", "Something went wrong", ServiceRefusal::Failed },
        };
        for (auto const& c : cases) {
            // The body size keeps the two 401 cases apart: they become STATUS-401-24 and
            // STATUS-401-0.
            std::string const code = "STATUS-" + std::to_string(c.status) + "-" + std::to_string(c.body.size());
            m_canned[code] = Canned { c.status, c.body };
            Result<HttpClient> client = HttpClient::create();
            ASSERT_TRUE(client);
            RecordLookup const lookup = get_download_info(*client, m_server.url("/api/download"), code);
            ASSERT_FALSE(lookup.record) << c.status;
            EXPECT_EQ(lookup.record.error().message, c.reply);
            // Comparing the optional with a plain value covers both its presence and its kind, as
            // an empty optional equals no value.
            EXPECT_EQ(lookup.refusal, c.refusal) << c.status;
        }
    }

    TEST_F(DeliveryServiceTest, an_invalid_record_fails_with_the_reader_description_and_sends_no_event)
    {
        struct Case {
            std::string body;
            std::string description_part;
        };
        // All of these arrive with status 200. For the count, 4294967296 is one past the largest
        // accepted value, and 1.0 is refused although it is whole, because it is written as a
        // fraction. 18446744073709551616 does not fit 64 bits, so the helper's JSON parser already
        // turns it into a floating-point number. A second value after a complete record is a
        // syntax error.
        Case const cases[] = {
            { "", "unexpected end of input" },
            { "not json", "syntax error" },
            { "[]", "expected a download record object" },
            { "\"text\"", "expected a download record object" },
            { valid_record + " {}", "syntax error" },
            { without_member("tag"), "missing field `tag`" },
            { without_member("message"), "missing field `message`" },
            { replacing_member("download_count", "-1"), "download_count" },
            { replacing_member("download_count", "1.5"), "download_count" },
            { replacing_member("download_count", "1.0"), "download_count" },
            { replacing_member("download_count", "4294967296"), "download_count" },
            { replacing_member("download_count", "18446744073709551616"), "download_count" },
            { replacing_member("download_count", "\"7\""), "invalid type for `download_count`" },
            { replacing_member("tag", "7"), "invalid type for `tag`" },
            { replacing_member("url", "null"), "invalid type for `url`" },
            { replacing_member("specs", "[\"a\"]"), "invalid type for `specs`" },
            { replacing_member("description", "{\"a\":1}"), "invalid type for `description`" },
            { with_member(R"("url":"http://elsewhere/b.zip")"), "duplicate field `url`" },
            { with_member(R"("download_count":3)"), "duplicate field `download_count`" },
        };
        int index = 0;
        for (auto const& c : cases) {
            // A running number gives each case its own entry, so no case can be answered with
            // another's body.
            std::string const code = "INVALID-" + std::to_string(index++);
            m_canned[code] = Canned { 200, c.body };
            Result<DownloadInfo> record = look_up(code);
            ASSERT_FALSE(record) << c.body;
            // Just a part of the message is compared, which leaves the rest of the parser's
            // wording open.
            EXPECT_NE(record.error().message.find(c.description_part), std::string::npos)
                << c.body << " -> " << record.error().message;
        }
        EXPECT_FALSE(m_refused);
    }

    TEST_F(DeliveryServiceTest, a_file_name_that_is_not_one_plain_name_is_an_invalid_record)
    {
        struct Case {
            std::string file_name_json;
            std::string description;
        };
        std::string const prefix = "invalid value for `file_name`: ";
        Case const cases[] = {
            { R"("../outside.zip")", R"("../outside.zip" is not one plain file name (it contains a `/`))" },
            { R"("/home/someone.zip")", R"("/home/someone.zip" is not one plain file name (it contains a `/`))" },
            { R"("Kit/")", R"("Kit/" is not one plain file name (it contains a `/`))" },
            { R"("Kit\u0000.zip")", R"("Kit\u0000.zip" is not one plain file name (it contains a NUL character))" },
            { R"("")", R"("" is not one plain file name (it is empty without ".zip"))" },
            { R"(".zip")", R"(".zip" is not one plain file name (it is empty without ".zip"))" },
            { R"(".zip.zip")", R"(".zip.zip" is not one plain file name (it is empty without ".zip"))" },
            { R"(".")", R"("." is not one plain file name (it is `.` without ".zip"))" },
            { R"("..zip")", R"("..zip" is not one plain file name (it is `.` without ".zip"))" },
            { R"("..")", R"(".." is not one plain file name (it is `..` without ".zip"))" },
            { R"("...zip")", R"("...zip" is not one plain file name (it is `..` without ".zip"))" },
        };
        int index = 0;
        for (auto const& c : cases) {
            std::string const code = "NAME-" + std::to_string(index++);
            // The case already holds quoted JSON text, so it is passed on without another dump.
            m_canned[code] = Canned { 200, replacing_member("file_name", c.file_name_json) };
            Result<DownloadInfo> record = look_up(code);
            ASSERT_FALSE(record) << c.file_name_json;
            EXPECT_EQ(record.error().message, prefix + c.description);
        }
        EXPECT_FALSE(m_refused);

        // Names that only look odd are still one file name each.
        for (std::string const plain : { "Kit", "Kit.zip", ".hidden.zip", "Kit..zip", "a\\b.zip", "... .zip" }) {
            std::string const code = "PLAIN-" + plain;
            // These are plain strings, so dump adds the quotes and escapes the backslash in
            // a\b.zip. Without ".zip", "Kit..zip" leaves "Kit." and the last name leaves three
            // dots and a space, neither of which is "." or "..".
            m_canned[code] = Canned { 200, replacing_member("file_name", nlohmann::json(plain).dump()) };
            Result<DownloadInfo> record = look_up(code);
            ASSERT_TRUE(record) << plain << ": " << record.error().message;
            EXPECT_EQ(record->file_name, plain);
        }
    }

    TEST_F(DeliveryServiceTest, extra_members_of_any_shape_are_ignored)
    {
        // The nested "url" and "tag" have the wrong types on purpose. They belong to "mirror", so
        // they must count neither as duplicates of the record's own members nor as type errors.
        m_canned["EXTRA"] = Canned { 200,
            with_member(R"("mirror":{"url":7,"tag":[1,{"x":null}]},"tags":["a"],"rating":4.5,"ok":true,"n":null)") };
        Result<DownloadInfo> record = look_up("EXTRA");
        ASSERT_TRUE(record) << record.error().message;
        EXPECT_EQ(record->url, "http://127.0.0.1:1/a.zip");
        EXPECT_EQ(record->tag, "sdk");
    }

    TEST_F(DeliveryServiceTest, download_count_accepts_the_whole_unsigned_32_bit_range)
    {
        // Both ends are accepted; the values just outside, -1 and 4294967296, are among the
        // invalid records above.
        for (std::string const count : { "0", "4294967295" }) {
            m_canned["COUNT-" + count] = Canned { 200, replacing_member("download_count", count) };
            Result<DownloadInfo> record = look_up("COUNT-" + count);
            ASSERT_TRUE(record) << record.error().message;
            EXPECT_EQ(record->download_count, std::stoul(count));
        }
    }

    TEST_F(DeliveryServiceTest, the_body_is_decoded_by_its_charset_before_reading_the_record)
    {
        nlohmann::ordered_json record = nlohmann::ordered_json::parse(valid_record);
        record["product_name"] = "Caf\xC3\xA9 Keys";
        std::string latin1 = record.dump();
        // Swaps the two UTF-8 bytes of the accented letter for the single byte 0xE9, its
        // ISO-8859-1 code. The body is then no longer valid UTF-8, and the charset label is what
        // makes it readable.
        latin1.replace(latin1.find("\xC3\xA9"), 2, "\xE9");
        m_canned["LATIN1"] = Canned { 200, latin1, "application/json; charset=iso-8859-1" };
        Result<DownloadInfo> decoded = look_up("LATIN1");
        ASSERT_TRUE(decoded) << decoded.error().message;
        EXPECT_EQ(decoded->product_name, "Caf\xC3\xA9 Keys");

        // Without a charset the same bytes are malformed UTF-8 and become U+FFFD.
        m_canned["LATIN1-UNLABELLED"] = Canned { 200, latin1, "application/json" };
        Result<DownloadInfo> replaced = look_up("LATIN1-UNLABELLED");
        ASSERT_TRUE(replaced) << replaced.error().message;
        // EF BF BD is U+FFFD in UTF-8. The malformed byte is replaced and the look-up still
        // succeeds.
        EXPECT_EQ(replaced->product_name, "Caf\xEF\xBF\xBD Keys");
    }

    TEST_F(DeliveryServiceTest, product_codes_arrive_intact_as_one_query_value)
    {
        struct Case {
            std::string code;
            std::string query;
        };
        // A space is sent as "+", so a real plus must become %2B or "1+1" would arrive as "1 1".
        // Escaping "&" and "=" keeps "a&b=c" from splitting into two parameters. Other characters
        // are escaped byte by byte from their UTF-8 form, and an empty code still sends "code=".
        Case const cases[] = {
            { "two words", "code=two+words" },
            { "a&b=c", "code=a%26b%3Dc" },
            { "why?/how", "code=why%3F%2Fhow" },
            { "M\xC3\xBCller-\xE6\x97\xA5", "code=M%C3%BCller-%E6%97%A5" },
            { " padded ", "code=+padded+" },
            { "1+1", "code=1%2B1" },
            { "", "code=" },
        };
        for (auto const& c : cases)
            ASSERT_TRUE(look_up(c.code)) << c.code;
        std::lock_guard guard(m_mutex);
        // Checked before the loop indexes the lists. The look-ups ran one after another, so entry
        // i belongs to case i.
        ASSERT_EQ(m_codes.size(), std::size(cases));
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            EXPECT_EQ(m_codes[i], cases[i].code);
            EXPECT_EQ(m_targets[i], "/api/download?" + cases[i].query);
            EXPECT_EQ(m_param_counts[i], 1u) << cases[i].code;
        }
    }

    TEST(DeliveryServiceFailures, an_unreadable_401_body_fails_as_a_transfer_error_without_an_event)
    {
        LoopbackServer server;
        server.server().Get("/api/download", [](httplib::Request const&, httplib::Response& response) {
            response.status = 401;
            // Announces 1000 bytes, sends 10 and hangs up.
            response.set_content_provider(
                1000, "application/json", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    // The first call, at offset 0, sends the ten bytes; the next one starts at
                    // offset 10 and returns false, which ends the reply 990 bytes short.
                    if (offset > 0)
                        return false;
                    sink.write("{\"error\":1", 10);
                    return true;
                });
        });
        server.start();
        Result<HttpClient> client = HttpClient::create();
        ASSERT_TRUE(client);
        RecordLookup const lookup = get_download_info(*client, server.url("/api/download"), "X");
        ASSERT_FALSE(lookup.record);
        // The 401 status had already arrived, yet a body that cannot be read to its end turns the
        // outcome into a transfer error, with neither the refusal message nor a refusal.
        EXPECT_NE(lookup.record.error().message, "Download was refused");
        EXPECT_FALSE(lookup.record.error().message.empty());
        EXPECT_FALSE(lookup.refusal);
    }

    TEST(DeliveryServiceFailures, no_connection_fails_with_the_client_description_without_an_event)
    {
        std::string url;
        {
            // The server has to start to obtain a usable url. It is destroyed at the end of this
            // block, so the look-up below goes to a port where it no longer listens.
            LoopbackServer closed;
            closed.start();
            url = closed.url("/api/download");
        }
        Result<HttpClient> client = HttpClient::create();
        ASSERT_TRUE(client);
        RecordLookup const lookup = get_download_info(*client, url, "X");
        ASSERT_FALSE(lookup.record);
        // Leaving out the first letter matches both "Connect" and "connect".
        EXPECT_NE(lookup.record.error().message.find("onnect"), std::string::npos) << lookup.record.error().message;
        EXPECT_FALSE(lookup.refusal);
    }

}
}
