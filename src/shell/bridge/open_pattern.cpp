/*
 * Tests an address against one case-sensitive pattern that wants at least two characters after the
 * prefix.
 */
#include "shell/bridge/open_pattern.hpp"

#include <regex>
#include <string>

namespace orvane {

bool is_openable_address(std::string_view address)
{
    static std::regex const pattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)", std::regex::ECMAScript);
    return std::regex_search(std::string(address), pattern);
}

}
