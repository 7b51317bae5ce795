/*
 * Checks how an address is sorted by two functions that have to agree. is_page_address() says
 * whether a document belongs to the page and may use the bridge, while judge_navigation() says
 * whether the window stays, hands the address to the browser or ignores it. One table drives both.
 */
#include "shell/bridge/page_origin.hpp"

#include <gtest/gtest.h>

namespace {

using orvane::NavigationVerdict;

// What the bridge answers and where the window may go, for one address.
TEST(PageOrigin, only_documents_of_the_page_origin_stay_and_reach_the_bridge)
{
    constexpr auto stay = NavigationVerdict::Stay;
    constexpr auto browser = NavigationVerdict::OpenInBrowser;
    constexpr auto ignore = NavigationVerdict::Ignore;
    struct Case {
        char const* address;
        bool own_page;
        NavigationVerdict verdict;
    } const cases[] = {
        { "orvane://localhost/index.html", true, stay },
        { "orvane://localhost/", true, stay },
        { "orvane://localhost", true, stay },
        { "orvane://localhost/settings?tab=1#top", true, stay },
        { "orvane://localhost?x", true, stay },
        { "orvane://localhost#x", true, stay },
        // Another authority that only starts like ours.
        { "orvane://localhost.example/index.html", false, ignore },
        { "orvane://localhost@evil.example/", false, ignore },
        { "orvane://localhost:8080/", false, ignore },
        { "orvane://evil/index.html", false, ignore },
        { "orvane:/localhost/index.html", false, ignore },
        { "ORVANE://LOCALHOST/index.html", false, ignore },
        { " orvane://localhost/", false, ignore },
        // Web addresses go to the browser; they are never our page.
        { "http://127.0.0.1:8080/foreign.html", false, browser },
        { "https://shop.example/kits", false, browser },
        { "https://", false, ignore },
        { "http://localhost/orvane://localhost/", false, browser },
        // Everything else loads nothing.
        { "file:///home/user/Music/kit.zip", false, ignore },
        { "file:///", false, ignore },
        { "data:text/html,<script>1</script>", false, ignore },
        { "blob:orvane://localhost/1f0a", false, ignore },
        { "about:blank", false, ignore },
        { "javascript:alert(1)", false, ignore },
        { "mailto:support@orvane.example", false, ignore },
        { "ftp://example.com/", false, ignore },
        { "", false, ignore },
    };
    for (auto const& c : cases) {
        // In the table, Stay goes exactly with the addresses that are the page's own; a row that
        // broke this would let a foreign document stay in the window.
        EXPECT_EQ(orvane::is_page_address(c.address), c.own_page) << c.address;
        EXPECT_EQ(orvane::judge_navigation(c.address), c.verdict) << c.address;
    }
}

}
