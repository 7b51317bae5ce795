/*
 * Checks the content security policy built for the page and the helper that feeds it. web_origin()
 * reduces the service address to an origin, or to an empty string when it is unusable, and
 * page_content_security_policy() adds that origin to connect-src.
 */
#include "shell/assets/page_policy.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(PagePolicy, the_origin_of_a_service_address_is_its_scheme_host_and_port)
{
    // The origin ends where the path or fragment begins and keeps an explicit port. An address
    // with user information gives no origin at all, nor does one that lacks a host or an http or
    // https scheme.
    struct Case {
        char const* address;
        char const* origin;
    } const cases[] = {
        { "http://127.0.0.1:18917/api/products", "http://127.0.0.1:18917" },
        { "https://api.orvane.example/products?x=1", "https://api.orvane.example" },
        { "https://api.orvane.example", "https://api.orvane.example" },
        { "https://api.orvane.example#frag", "https://api.orvane.example" },
        { "https://user@api.orvane.example/products", "" },
        { "https://", "" },
        { "ftp://files.example/", "" },
        { "/api/products", "" },
        { "", "" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(orvane::web_origin(c.address), c.origin) << c.address;
}

TEST(PagePolicy, allows_own_assets_wasm_data_images_and_the_product_service_only)
{
    auto const policy = orvane::page_content_security_policy("http://127.0.0.1:18917/api/products");
    EXPECT_EQ(policy,
        "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
        "img-src 'self' data:; font-src 'self'; connect-src 'self' http://127.0.0.1:18917; frame-src 'self'; "
        "frame-ancestors 'self'; base-uri 'none'; form-action 'none'");
    // No eval of script text, no plugins, no other hosts.
    EXPECT_EQ(policy.find("'unsafe-eval'"), std::string::npos);
    // The search above includes the opening quote, so 'wasm-unsafe-eval' does not match it. This
    // one rules out a wildcard anywhere in the policy.
    EXPECT_EQ(policy.find('*'), std::string::npos);
}

TEST(PagePolicy, an_unusable_service_address_leaves_the_page_its_own_origin_only)
{
    auto const policy = orvane::page_content_security_policy("not an address");
    // The semicolon right after 'self' is part of the search, so it proves that no further source
    // follows.
    EXPECT_NE(policy.find("connect-src 'self';"), std::string::npos) << policy;
}

}
