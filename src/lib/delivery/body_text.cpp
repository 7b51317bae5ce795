/*
 * Converts a response body to UTF-8 by first choosing a character set and then running one decoder
 * over the whole body. A byte-order mark is looked for first and cut off; without one, the charset
 * parameter is extracted from the content type, lower-cased and mapped to a decoder. The decoders
 * share no state and do not fail: what they cannot decode becomes a replacement character in the
 * output.
 */
#include "lib/delivery/body_text.hpp"

#include "common/utf8.hpp"

#include <array>
#include <cstdint>

namespace orvane {

namespace {

    enum class Charset { Utf8, Utf16Le, Utf16Be, Windows1252 };

    constexpr char32_t replacement_character = 0xFFFD;

    // One U+FFFD per maximal ill-formed subpart, the way browsers decode, so a
    // stray byte costs one character and never swallows the valid text after it.
    std::string decode_utf8(std::string_view bytes)
    {
        std::string out;
        out.reserve(bytes.size());
        std::size_t i = 0;
        while (i < bytes.size()) {
            auto const lead = static_cast<unsigned char>(bytes[i]);
            if (lead < 0x80) {
                out += static_cast<char>(lead);
                ++i;
                continue;
            }
            int needed = 0;
            char32_t code_point = 0;
            // The range allowed for the next continuation byte. Some lead bytes narrow it for the
            // second byte alone, which is how overlong forms, surrogates and values above U+10FFFF
            // are refused.
            unsigned char lower = 0x80;
            unsigned char upper = 0xBF;
            // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII;
            // they end in the last branch, like stray continuation bytes.
            if (lead >= 0xC2 && lead <= 0xDF) {
                needed = 1;
                code_point = lead & 0x1F;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                needed = 2;
                code_point = lead & 0x0F;
                // Below 0xA0 the value would fit in two bytes, so E0 80 80 is overlong.
                if (lead == 0xE0)
                    lower = 0xA0;
                // ED A0 and above would encode the surrogates U+D800 to U+DFFF, which are not
                // characters.
                if (lead == 0xED)
                    upper = 0x9F;
            } else if (lead >= 0xF0 && lead <= 0xF4) {
                needed = 3;
                code_point = lead & 0x07;
                if (lead == 0xF0)
                    lower = 0x90;
                // F4 8F BF BF is U+10FFFF, the last code point; a higher second byte would go past
                // it.
                if (lead == 0xF4)
                    upper = 0x8F;
            } else {
                append_utf8(out, replacement_character);
                ++i;
                continue;
            }
            std::size_t j = i + 1;
            bool complete = true;
            for (int k = 0; k < needed; ++k, ++j) {
                if (j >= bytes.size()) {
                    complete = false;
                    break;
                }
                auto const next = static_cast<unsigned char>(bytes[j]);
                // The offending byte is not consumed: j stays on it, so the outer loop looks at it
                // again as a possible lead byte.
                if (next < lower || next > upper) {
                    complete = false;
                    break;
                }
                // From the third byte on, the full continuation range applies again.
                lower = 0x80;
                upper = 0xBF;
                code_point = (code_point << 6) | (next & 0x3F);
            }
            if (complete) {
                // A well-formed sequence is already UTF-8, so its bytes are copied as they are.
                out.append(bytes.substr(i, j - i));
            } else {
                append_utf8(out, replacement_character);
            }
            // Continues after the accepted bytes. For E2 82 41, the first two give one U+FFFD and
            // j stops at 41, which is then kept as the letter A.
            i = j;
        }
        return out;
    }

    // The charset only decides the byte order: anything other than Utf16Le is read as big-endian.
    std::string decode_utf16(std::string_view bytes, Charset charset)
    {
        std::string out;
        out.reserve(bytes.size());
        auto unit_at = [&](std::size_t i) -> char16_t {
            auto const first = static_cast<unsigned char>(bytes[i]);
            auto const second = static_cast<unsigned char>(bytes[i + 1]);
            return charset == Charset::Utf16Le ? static_cast<char16_t>(first | (second << 8))
                                               : static_cast<char16_t>((first << 8) | second);
        };
        std::size_t i = 0;
        // Two bytes must remain for a unit; written as i + 1 so that an empty body does not
        // underflow the size.
        while (i + 1 < bytes.size()) {
            char16_t const unit = unit_at(i);
            i += 2;
            if (unit < 0xD800 || unit > 0xDFFF) {
                append_utf8(out, unit);
            } else if (unit <= 0xDBFF && i + 1 < bytes.size()) {
                char16_t const low = unit_at(i);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // Each surrogate carries ten bits. D83D DE00 gives 0x3D shifted to 0xF400,
                    // plus 0x200, plus 0x10000, which is U+1F600.
                    append_utf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
                    i += 2;
                } else {
                    // The unit after a lone high surrogate is decoded on its own.
                    append_utf8(out, replacement_character);
                }
            } else {
                // Reached by a low surrogate without a high one before it, and by a high surrogate
                // with no full unit after it.
                append_utf8(out, replacement_character);
            }
        }
        // An odd trailing byte is half a unit and counts as one malformed character.
        if (i < bytes.size())
            append_utf8(out, replacement_character);
        return out;
    }

    // Windows-1252, which browsers also use for the ISO-8859-1 and ASCII labels.
    std::string decode_windows_1252(std::string_view bytes)
    {
        // Indexed by byte minus 0x80: 0x93 is entry 19, U+201C. The five bytes without an assigned
        // character map to the control code of the same value, so no byte is malformed here.
        static constexpr std::array<char16_t, 32> high_controls = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026,
            0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019,
            0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };
        std::string out;
        // A guess rather than a bound: 0x80 becomes U+20AC, which takes three bytes, and the
        // string grows if needed.
        out.reserve(bytes.size() * 2);
        for (char c : bytes) {
            auto const byte = static_cast<unsigned char>(c);
            if (byte >= 0x80 && byte < 0xA0)
                append_utf8(out, high_controls[byte - 0x80]);
            else
                append_utf8(out, byte);
        }
        return out;
    }

    char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

    std::string_view trim(std::string_view text)
    {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        return text;
    }

    // Expects a lower-cased label, as charset_of returns it. An empty label takes the UTF-8
    // fallback too.
    Charset charset_from_label(std::string const& label)
    {
        if (label == "utf-16le" || label == "utf-16")
            return Charset::Utf16Le;
        if (label == "utf-16be")
            return Charset::Utf16Be;
        if (label == "iso-8859-1" || label == "latin1" || label == "l1" || label == "us-ascii" || label == "ascii"
            || label == "windows-1252" || label == "cp1252" || label == "iso_8859-1" || label == "iso8859-1")
            return Charset::Windows1252;
        return Charset::Utf8;
    }

    // The `charset` parameter of a Content-Type value, lower-cased and unquoted;
    // empty when there is none.
    std::string charset_of(std::string_view content_type)
    {
        // The media type before the first semicolon is skipped; without a semicolon there are no
        // parameters and the loop does not run.
        std::size_t position = content_type.find(';');
        while (position != std::string_view::npos) {
            content_type.remove_prefix(position + 1);
            position = content_type.find(';');
            // For the last parameter the position is npos, so substr takes the rest of the text,
            // and the loop ends after it.
            std::string_view parameter = trim(content_type.substr(0, position));
            std::size_t const equals = parameter.find('=');
            if (equals == std::string_view::npos)
                continue;
            std::string name;
            for (char c : trim(parameter.substr(0, equals)))
                name += ascii_lower(c);
            if (name != "charset")
                continue;
            std::string_view value = trim(parameter.substr(equals + 1));
            // The length check keeps a lone quote from counting as both the opening and the
            // closing one.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            std::string label;
            for (char c : value)
                label += ascii_lower(c);
            // The first charset parameter decides, even when its value is empty; later ones are
            // not looked at.
            return label;
        }
        return {};
    }

}

std::string decode_body_text(std::string_view body, std::string_view content_type)
{
    // The marks are tested before the content type is read, so a mark overrides a charset that
    // says otherwise.
    if (body.starts_with("\xEF\xBB\xBF"))
        return decode_utf8(body.substr(3));
    if (body.starts_with("\xFF\xFE"))
        return decode_utf16(body.substr(2), Charset::Utf16Le);
    if (body.starts_with("\xFE\xFF"))
        return decode_utf16(body.substr(2), Charset::Utf16Be);
    switch (charset_from_label(charset_of(content_type))) {
    case Charset::Utf16Le:
        return decode_utf16(body, Charset::Utf16Le);
    case Charset::Utf16Be:
        return decode_utf16(body, Charset::Utf16Be);
    case Charset::Windows1252:
        return decode_windows_1252(body);
    case Charset::Utf8:
        break;
    }
    return decode_utf8(body);
}

}
