/*
 * Pins down the small rules behind a download: how a code is escaped for a form, how sizes are
 * worded, how a reply's bytes become UTF-8 text, and when progress is worth an event. The first
 * three run tables of input and expected output through one function. The DownloadProgress tests
 * feed growing byte totals to a stateful object, so the order of calls within each matters: an
 * answer depends on what was last reported.
 */
#include "lib/delivery/body_text.hpp"
#include "lib/delivery/download_progress.hpp"
#include "lib/delivery/form_urlencode.hpp"
#include "lib/delivery/size_text.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace orvane {
namespace {

    TEST(FormUrlencode, keeps_only_the_form_safe_set_and_escapes_every_other_byte_in_upper_case)
    {
        struct Case {
            std::string code;
            std::string encoded;
        };
        // Escaping works per byte, so ü, two bytes in UTF-8, becomes %C3%BC. The last row gives
        // its length because a plain literal would end at the zero byte.
        Case const cases[] = {
            { "ABC-123_x.y*z", "ABC-123_x.y*z" },
            { "two words", "two+words" },
            { "a&b=c", "a%26b%3Dc" },
            { "what?/why#", "what%3F%2Fwhy%23" },
            { "1+1%", "1%2B1%25" },
            { "~'!()", "%7E%27%21%28%29" },
            { "Müller", "M%C3%BCller" },
            { " ", "+" },
            { "", "" },
            { std::string("\x00\xff", 2), "%00%FF" },
        };
        for (auto const& c : cases)
            EXPECT_EQ(form_urlencode(c.code), c.encoded) << c.code;
    }

    TEST(SizeText, uses_two_decimals_and_switches_to_gigabytes_at_exactly_one_gibibyte)
    {
        struct Case {
            std::uint64_t bytes;
            std::string text;
        };
        // 5242 bytes are 0.004999 MB and 5243 are 0.0050001, either side of the rounding edge.
        // 1073741823 prints as 1024.00 MB because the unit is picked from the byte count, before
        // rounding. There is no step up from GB, even at 1024 of them.
        Case const cases[] = {
            { 0, "0.00 MB" },
            { 5242, "0.00 MB" },
            { 5243, "0.01 MB" },
            { 1048576, "1.00 MB" },
            { 1572864, "1.50 MB" },
            { 1073741823, "1024.00 MB" },
            { 1073741824, "1.00 GB" },
            { 1610612736, "1.50 GB" },
            { 1099511627776, "1024.00 GB" },
        };
        for (auto const& c : cases)
            EXPECT_EQ(size_text(c.bytes), c.text) << c.bytes;
    }

    TEST(BodyText, decodes_by_byte_order_mark_then_charset_then_utf8_replacing_malformed_sequences)
    {
        struct Case {
            char const* what;
            std::string body;
            std::string content_type;
            std::string text;
        };
        // One replacement character stands for each longest valid start of a sequence, or for a
        // single byte that can start none: E2 82 before A gives one, while C0 AF gives two and ED
        // A0 80 gives three. Some literals are split because a hex escape would swallow a
        // following letter such as b, and those holding zero bytes state their length.
        Case const cases[] = {
            { "plain utf-8", "caf\xC3\xA9", "application/json", "caf\xC3\xA9" },
            { "utf-8 bom dropped", "\xEF\xBB\xBF{}", "", "{}" },
            { "utf-16le bom", std::string("\xFF\xFE{\0\xE9\0}\0", 8), "application/json", "{\xC3\xA9}" },
            { "utf-16be bom", std::string("\xFE\xFF\0{\0\xE9\0}", 8), "", "{\xC3\xA9}" },
            { "bom beats charset", "\xEF\xBB\xBF\xC3\xA9", "text/plain; charset=iso-8859-1", "\xC3\xA9" },
            { "latin-1 charset", "caf\xE9", "application/json; charset=ISO-8859-1", "caf\xC3\xA9" },
            { "quoted charset", "\x80", "application/json;charset=\"windows-1252\"", "\xE2\x82\xAC" },
            { "utf-16be charset", std::string("\0h\0i", 4), "text/plain; charset=utf-16be", "hi" },
            { "unknown charset falls back to utf-8", "\xC3\xA9", "text/plain; charset=x-unheard-of", "\xC3\xA9" },
            { "stray continuation byte",
                "a\x80"
                "b",
                "",
                "a\xEF\xBF\xBD"
                "b" },
            { "truncated sequence keeps the next character",
                "\xE2\x82"
                "A",
                "",
                "\xEF\xBF\xBD"
                "A" },
            { "overlong form", "\xC0\xAF", "", "\xEF\xBF\xBD\xEF\xBF\xBD" },
            { "encoded surrogate", "\xED\xA0\x80", "", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
            { "four-byte character", "\xF0\x9F\x8E\xB5", "", "\xF0\x9F\x8E\xB5" },
            { "lone utf-16 surrogate",
                std::string("\xFF\xFE\x00\xD8"
                            "A\0",
                    6),
                "",
                "\xEF\xBF\xBD"
                "A" },
            { "odd utf-16 tail",
                std::string("\xFF\xFE"
                            "A\0B",
                    5),
                "", "A\xEF\xBF\xBD" },
        };
        for (auto const& c : cases)
            EXPECT_EQ(decode_body_text(c.body, c.content_type), c.text) << c.what;
    }

    TEST(DownloadProgress, first_event_needs_more_than_half_a_point)
    {
        // 0.5 / 0.85 per cent of 10000 bytes is about 58.8 bytes.
        DownloadProgress progress(10000);
        EXPECT_FALSE(progress.on_received(58));
        auto report = progress.on_received(59);
        ASSERT_TRUE(report);
        EXPECT_DOUBLE_EQ(report->progress, 59.0 / 10000.0 * 100.0 * 0.85);
        EXPECT_EQ(report->size_bytes, 10000u);
    }

    TEST(DownloadProgress, a_rise_of_exactly_half_a_point_sends_nothing)
    {
        // 1 / 170 * 100 * 0.85 is exactly 0.5 in double arithmetic.
        DownloadProgress progress(170);
        // The rise must exceed 0.5, so 0.5 is withheld. Two bytes then give 1.0 against a starting
        // point of 0, and three give 1.5, again just 0.5 above the last report.
        EXPECT_FALSE(progress.on_received(1));
        auto report = progress.on_received(2);
        ASSERT_TRUE(report);
        EXPECT_DOUBLE_EQ(report->progress, 1.0);
        EXPECT_FALSE(progress.on_received(3));
    }

    TEST(DownloadProgress, compares_with_the_last_sent_value_not_the_last_computed_one)
    {
        DownloadProgress progress(1000);
        EXPECT_FALSE(progress.on_received(5)); // 0.425
        ASSERT_TRUE(progress.on_received(7)); // 0.595 sent
        EXPECT_FALSE(progress.on_received(12)); // 1.02: only 0.425 above 0.595
        // 1.105 is 0.51 above the last sent value, though only 0.085 above the
        // last computed one.
        auto report = progress.on_received(13);
        ASSERT_TRUE(report);
        EXPECT_NEAR(report->progress, 1.105, 1e-9);
    }

    TEST(DownloadProgress, never_reports_a_rise_of_half_a_point_or_less_and_may_end_below_85)
    {
        // Each byte adds 0.085, so a report comes every 6 bytes (0.51). The last falls at byte 996
        // with 84.66, and the remaining 4 bytes add just 0.34.
        DownloadProgress progress(1000);
        double last = 0.0;
        int events = 0;
        for (std::uint64_t received = 1; received <= 1000; ++received) {
            if (auto report = progress.on_received(received)) {
                EXPECT_GT(report->progress - last, 0.5);
                last = report->progress;
                ++events;
            }
        }
        EXPECT_LE(last, 85.0);
        EXPECT_GT(last, 84.0);
        EXPECT_LE(events, 170);
        // With a known length, finishing adds no closing report.
        EXPECT_FALSE(progress.on_finished(1000));
    }

    TEST(DownloadProgress, a_length_lying_low_yields_percentages_above_85)
    {
        DownloadProgress progress(100);
        auto report = progress.on_received(200);
        ASSERT_TRUE(report);
        // Twice the announced length gives 200 * 0.85; the value is not clamped.
        EXPECT_DOUBLE_EQ(report->progress, 170.0);
    }

    TEST(DownloadProgress, without_a_length_holds_the_bar_finite_and_reports_received_bytes_per_mebibyte)
    {
        // A length of 0 means unknown, and dividing by it would give no finite percentage. The bar
        // stays at 0 during the transfer while size_bytes carries the bytes received.
        DownloadProgress progress(0);
        auto first = progress.on_received(10);
        ASSERT_TRUE(first);
        EXPECT_EQ(*first, (ProgressReport { 0.0, 10 }));
        // The step counts from the last report at 10 bytes, so one byte less than a full step is
        // still silent.
        EXPECT_FALSE(progress.on_received(10 + DownloadProgress::unknown_length_step - 1));
        auto second = progress.on_received(10 + DownloadProgress::unknown_length_step);
        ASSERT_TRUE(second);
        EXPECT_EQ(*second, (ProgressReport { 0.0, 10 + DownloadProgress::unknown_length_step }));
        auto last = progress.on_finished(5000000);
        ASSERT_TRUE(last);
        EXPECT_EQ(*last, (ProgressReport { 85.0, 5000000 }));
        EXPECT_TRUE(std::isfinite(last->progress));
    }

}
}
