/*
 * Folds a name one character at a time into a new string. ASCII letters are lowered directly,
 * other valid UTF-8 goes through append_folded, which folds in UTF-16 and writes the result back
 * through append_utf8, and malformed bytes are copied. Nothing is shared between calls.
 */
#include "lib/zip/case_folding.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace orvane::zip {

namespace {

    void append_utf8(std::string& out, UChar32 code_point)
    {
        char bytes[U8_MAX_LENGTH];
        std::int32_t length = 0;
        U8_APPEND_UNSAFE(bytes, length, code_point);
        out.append(bytes, static_cast<std::size_t>(length));
    }

    // The folded form of one character: its simple upper case (which joins
    // "ı" to "I", as exFAT does), then its full case folding.
    void append_folded(std::string& out, UChar32 code_point)
    {
        UChar upper[U16_MAX_LENGTH];
        std::int32_t upper_length = 0;
        U16_APPEND_UNSAFE(upper, upper_length, u_toupper(code_point));
        // Full folding yields at most three characters.
        UChar folded[8];
        UErrorCode status = U_ZERO_ERROR;
        // "ß" has no simple upper case, so it arrives here unchanged and folds to "ss", just as
        // "SS" does letter by letter.
        std::int32_t const folded_length = u_strFoldCase(folded, 8, upper, upper_length, U_FOLD_CASE_DEFAULT, &status);
        if (U_FAILURE(status) || folded_length > 8) {
            append_utf8(out, code_point);
            return;
        }
        for (std::int32_t at = 0; at < folded_length;) {
            UChar32 folded_point;
            U16_NEXT_UNSAFE(folded, at, folded_point);
            append_utf8(out, folded_point);
        }
    }

}

std::string case_folded(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    auto const* const bytes = reinterpret_cast<std::uint8_t const*>(name.data());
    auto const length = static_cast<std::int32_t>(name.size());
    for (std::int32_t at = 0; at < length;) {
        // Upper-casing and then folding an ASCII letter gives its lower case, so this shortcut
        // agrees with the slow path: "A" and "a" both give "a".
        if (bytes[at] < 0x80) {
            char const c = static_cast<char>(bytes[at++]);
            out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            continue;
        }
        std::int32_t const start = at;
        UChar32 code_point;
        U8_NEXT(bytes, at, length, code_point);
        // U8_NEXT gives a negative value for malformed bytes and has moved `at` past them.
        if (code_point < 0)
            out.append(name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
        else
            append_folded(out, code_point);
    }
    return out;
}

}
