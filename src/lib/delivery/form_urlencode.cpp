/*
 * Escapes a query value byte by byte, so a multi-byte UTF-8 character becomes one %XX group per
 * byte.
 */
#include "lib/delivery/form_urlencode.hpp"

namespace orvane {

std::string form_urlencode(std::string_view value)
{
    static constexpr char hex_digits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(value.size() * 3);
    for (char c : value) {
        // A plain char may be negative, and its shifted value would then index outside
        // `hex_digits`.
        auto byte = static_cast<unsigned char>(c);
        bool const alphanumeric
            = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
        if (alphanumeric || byte == '*' || byte == '-' || byte == '.' || byte == '_') {
            encoded += c;
        } else if (byte == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            // '&' is 0x26: the digits 2 and 6 give "%26".
            encoded += hex_digits[byte >> 4];
            encoded += hex_digits[byte & 0x0F];
        }
    }
    return encoded;
}

}
