/*
 * Checks how command arguments are decoded from JSON, with the exact wording of each rejection. In
 * the first test a table row calls one decoder, and outcome() turns its result into JSON so that
 * strings, counts, lists, flags and errors can share one comparison. The second test follows
 * RecordReader, which keeps accepting reads after a bad member and reports the problem at
 * finish().
 */
#include "lib/protocol/argument_decoding.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

    using nlohmann::json;

    // What a decoding answered, as one comparable value: the decoded value
    // or the rejection's text.
    template <typename T> json outcome(Result<T> const& result)
    {
        // A rejection becomes an object with an "error" member. The values decoded in the table
        // are strings, numbers, arrays or booleans, so the two can't be mistaken for each other.
        return result ? json(*result) : json { { "error", result.error().message } };
    }

    // Has to build the same shape as the error branch of outcome(), or no rejection row could
    // match.
    json rejected(std::string text) { return { { "error", std::move(text) } }; }

    TEST(ArgumentDecoding, each_kind_of_argument_is_read_or_rejected_in_one_wording)
    {
        // Null is treated in two ways: for a string it is a wrong type, for an optional flag it
        // means the fallback. The fallbacks differ from row to row to prove this: a missing flag
        // with fallback true gives true, while a given true wins over fallback false. For -1 the
        // text says "got a number", because the JSON type name does not tell signed from unsigned.
        struct Case {
            char const* what;
            json got;
            json expected;
        } const cases[] = {
            { "a string", outcome(string_argument("call", { { "url", "https://a" } }, "url")), "https://a" },
            { "a missing string", outcome(string_argument("call", json::object(), "url")),
                rejected(R"(Missing argument "url" of command "call")") },
            { "arguments that are no object", outcome(string_argument("call", json::array({ "url" }), "url")),
                rejected(R"(Missing argument "url" of command "call")") },
            { "a string of the wrong type", outcome(string_argument("call", { { "url", nullptr } }, "url")),
                rejected(R"(Invalid argument "url" of command "call": expected a string, got null)") },
            { "a count", outcome(unsigned_argument("call", { { "id", 7 } }, "id")), 7 },
            { "a negative count", outcome(unsigned_argument("call", { { "id", -1 } }, "id")),
                rejected(R"(Invalid argument "id" of command "call": expected a non-negative integer, got a number)") },
            { "a count as text", outcome(unsigned_argument("call", { { "id", "1" } }, "id")),
                rejected(R"(Invalid argument "id" of command "call": expected a non-negative integer, got a string)") },
            { "a list of texts", outcome(string_list_argument("call", { { "paths", { "a", "b" } } }, "paths")),
                json { "a", "b" } },
            { "a list with a number in it", outcome(string_list_argument("call", { { "paths", { "a", 2 } } }, "paths")),
                rejected(
                    R"(Invalid argument "paths" of command "call": expected an array of strings, got a number in it)") },
            { "a flag", outcome(optional_boolean_argument("call", { { "multiple", true } }, "multiple", false)), true },
            { "a missing flag", outcome(optional_boolean_argument("call", json::object(), "multiple", true)), true },
            { "a null flag", outcome(optional_boolean_argument("call", { { "multiple", nullptr } }, "multiple", false)),
                false },
            { "a flag as text",
                outcome(optional_boolean_argument("call", { { "multiple", "yes" } }, "multiple", false)),
                rejected(R"(Invalid argument "multiple" of command "call": expected a boolean, got a string)") },
        };
        for (Case const& c : cases)
            EXPECT_EQ(c.got, c.expected) << c.what;
    }

    TEST(ArgumentDecoding, a_record_reports_its_first_rejection_only)
    {
        // Holds three problems: "name" is a number, "flag" is a text and "missing" is absent. Only
        // the first one read may appear in the message.
        json const args { { "params", { { "name", 1 }, { "flag", "no" } } } };
        RecordReader reader("call", args, "params");
        (void)reader.string("name");
        (void)reader.boolean("flag");
        (void)reader.string("missing");
        // The 0 is not returned here, because the rejection of "name" is already recorded.
        Result<int> record = reader.finish(0);
        ASSERT_FALSE(record);
        EXPECT_EQ(record.error().message,
            R"(Invalid argument "params" of command "call": member "name" must be a string, got a number)");
    }

}
}
