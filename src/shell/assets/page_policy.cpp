#include "shell/assets/page_policy.hpp"

namespace orvane {

std::string web_origin(std::string_view address)
{
    for (std::string_view scheme : { "https://", "http://" }) {
        if (!address.starts_with(scheme))
            continue;
        auto const authority_end = address.find_first_of("/?#", scheme.size());
        auto const authority = address.substr(scheme.size(), authority_end - scheme.size());
        // An address with user information in it is no plain service address.
        if (authority.empty() || authority.find('@') != std::string_view::npos)
            return {};
        return std::string(scheme) + std::string(authority);
    }
    return {};
}

std::string page_content_security_policy(std::string_view product_service_url)
{
    std::string connect = "'self'";
    if (auto const service = web_origin(product_service_url); !service.empty())
        connect += " " + service;
    // The toolkit injects its styles as <style> elements and style attributes,
    // hence inline styles; scripts stay limited to the page's own files. The
    // splash runs the animation in a frame of the page's own.
    return "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
           "img-src 'self' data:; font-src 'self'; connect-src "
        + connect + "; frame-src 'self'; frame-ancestors 'self'; base-uri 'none'; form-action 'none'";
}

}
