/*
 * Sorts addresses by their leading text alone, trying the page's own origin before web addresses.
 */
#include "shell/bridge/page_origin.hpp"

#include "shell/bridge/open_pattern.hpp"

namespace orvane {

bool is_page_address(std::string_view address)
{
    if (!address.starts_with(page_origin))
        return false;
    // "orvane://localhost.example/" or "orvane://localhost@host/" is
    // another authority that merely starts with ours.
    auto const rest = address.substr(page_origin.size());
    // The empty() test comes first because front() on an empty view is undefined.
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

NavigationVerdict judge_navigation(std::string_view address)
{
    if (is_page_address(address))
        return NavigationVerdict::Stay;
    bool const web = address.starts_with("https://") || address.starts_with("http://");
    // The scheme test is needed as well, since is_openable_address() also accepts mailto: and
    // tel:, which are ignored here.
    if (web && is_openable_address(address))
        return NavigationVerdict::OpenInBrowser;
    return NavigationVerdict::Ignore;
}

}
