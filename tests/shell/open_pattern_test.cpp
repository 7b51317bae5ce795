/*
 * Checks which addresses is_openable_address() accepts, using one table of accepted and refused
 * strings.
 */
#include "shell/bridge/open_pattern.hpp"

#include <gtest/gtest.h>

namespace {

TEST(OpenPattern, only_mail_telephone_and_web_addresses_may_be_opened)
{
    // The match starts at the first character and respects case, so a leading space or HTTPS is
    // refused. A bare "mailto:" fails for lack of an address, and "tel:+49123" because of the plus
    // sign.
    struct Case {
        char const* address;
        bool allowed;
    } const cases[] = {
        { "https://orvane.example/shop", true },
        { "http://127.0.0.1:18917/eula", true },
        { "mailto:support@orvane.example", true },
        { "tel:0123456789", true },
        { "https://a", false }, // nothing after the first word character
        { "https://ab", true },
        { "HTTPS://example.com", false },
        { "https:///etc/passwd", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "ftp://example.com/file", false },
        { "mailto:", false },
        { "tel:+49123", false },
        { " https://example.com", false },
        { "/home/user/Music", false },
        { "", false },
        { "smb://server/share", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(orvane::is_openable_address(c.address), c.allowed) << c.address;
}

}
