/*
 * Checks the two steps that a request from the page passes before it counts as a call.
 * judge_page_call() looks at the method, content type, referrer and the document the window shows,
 * and returns either nothing or a refusal with an HTTP status. page_call_id() then reads from the
 * JSON body the id under which the answer is returned.
 */
#include "shell/bridge/page_call.hpp"
#include "shell/bridge/page_origin.hpp"

#include <gtest/gtest.h>

namespace {

using namespace orvane;

constexpr char const* page = "orvane://localhost/index.html";

TEST(PageCall, only_a_json_post_referred_by_the_page_while_the_window_shows_it_is_a_call)
{
    // The 405 rows keep both addresses valid and the 403 rows keep the method and type valid, so
    // the status tells which half of the check refused.
    struct Case {
        char const* what;
        CallRequest request;
        int status; // 0: taken
    } const cases[] = {
        { "the page's own call", { "POST", "application/json", page, page }, 0 },
        { "with a charset", { "POST", "application/json; charset=utf-8", page, page }, 0 },
        { "the splash frame of the page", { "POST", "application/json", "orvane://localhost/splash.html", page }, 0 },
        { "a link, image or navigation", { "GET", "", page, page }, 405 },
        { "a form, which cannot post JSON", { "POST", "application/x-www-form-urlencoded", page, page }, 405 },
        { "a post of plain text", { "POST", "text/plain", page, page }, 405 },
        { "no referrer", { "POST", "application/json", "", page }, 403 },
        { "a foreign referrer", { "POST", "application/json", "http://127.0.0.1:8000/x.html", page }, 403 },
        { "a host that merely starts with ours",
            { "POST", "application/json", "orvane://localhost.example/index.html", page }, 403 },
        { "the window shows a foreign document", { "POST", "application/json", page, "http://127.0.0.1:8000/" }, 403 },
        { "another view, or none", { "POST", "application/json", page, "" }, 403 },
    };
    for (auto const& c : cases) {
        auto const refusal = judge_page_call(c.request);
        if (c.status == 0) {
            // The message is evaluated only when the expectation fails, which is when a refusal
            // exists to read it from.
            EXPECT_FALSE(refusal) << c.what << ": " << refusal->message;
            continue;
        }
        ASSERT_TRUE(refusal) << c.what;
        EXPECT_EQ(refusal->status, c.status) << c.what;
        // Refusals over the addresses share one message; the wording of the 405 refusals is left
        // open here.
        if (c.status == 403) {
            EXPECT_EQ(refusal->message, foreign_document_message) << c.what;
        }
    }
}

TEST(PageCall, the_answer_goes_back_under_the_id_the_page_gave_and_a_call_without_a_usable_id_is_refused)
{
    auto const id = page_call_id(R"({"id": "0b1e:17", "name": "get_library", "args": {}})");
    ASSERT_TRUE(id) << id.error().message;
    EXPECT_EQ(*id, "0b1e:17");

    // Covers bodies that are not JSON or not an object, then ids that are missing, not a string,
    // empty, or contain a space, a line break or a non-ASCII letter. The last two are written as
    // JSON escapes, so those bodies are themselves valid ASCII JSON.
    for (auto const* body : { "", "not json", "[]", R"({"name": "get_library"})", R"({"id": 17})", R"({"id": ""})",
             R"({"id": "has space"})", "{\"id\": \"line\\nbreak\"}", R"({"id": "\u00e9"})" }) {
        auto const refused = page_call_id(body);
        ASSERT_FALSE(refused) << body;
        EXPECT_EQ(
            refused.error().message, R"(malformed call: expected {"id": string, "name": string, "args": object})");
    }
    // An id may have up to 128 characters; 129 is refused. The body holds nothing but the id, so
    // this step does not insist on a name or args.
    EXPECT_TRUE(page_call_id(R"({"id": ")" + std::string(128, 'a') + R"("})"));
    EXPECT_FALSE(page_call_id(R"({"id": ")" + std::string(129, 'a') + R"("})"));
}

}
