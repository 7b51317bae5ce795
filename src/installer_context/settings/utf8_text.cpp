/*
 * Checks byte strings for well-formed UTF-8 and turns arbitrary bytes into valid text. Both public
 * functions walk the input from the front and let one helper judge the sequence at the current
 * index. That helper also reports where to go on, at least one byte further, so the loops end. The
 * checker stops at the first ill-formed sequence, while the converter replaces it and continues.
 */
#include "installer_context/settings/utf8_text.hpp"

#include <cstdint>

namespace orvane {

namespace {

    constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

    struct LeadByte {
        int length; // 0 when the byte can never start a sequence
        std::uint8_t second_min;
        std::uint8_t second_max;
    };

    // The ranges of well-formed UTF-8 (Unicode table 3-7): they exclude overlong
    // forms, surrogates and code points past U+10FFFF at the second byte.
    LeadByte classify(std::uint8_t lead)
    {
        if (lead >= 0xC2 && lead <= 0xDF)
            return { 2, 0x80, 0xBF };
        // A second byte below A0 would be overlong here: E0 80 80 would spell U+0000 in three
        // bytes.
        if (lead == 0xE0)
            return { 3, 0xA0, 0xBF };
        if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
            return { 3, 0x80, 0xBF };
        if (lead == 0xED)
            return { 3, 0x80, 0x9F };
        if (lead == 0xF0)
            return { 4, 0x90, 0xBF };
        if (lead >= 0xF1 && lead <= 0xF3)
            return { 4, 0x80, 0xBF };
        if (lead == 0xF4)
            return { 4, 0x80, 0x8F };
        return { 0, 0, 0 };
    }

    // The length of the well-formed sequence starting at `i`, or 0; `end` is
    // where an ill-formed one stops (its maximal subpart).
    std::size_t sequence_at(std::string_view bytes, std::size_t i, std::size_t& end)
    {
        // Needs `i` below `bytes.size()`, as both loops ensure.
        auto const lead = static_cast<std::uint8_t>(bytes[i]);
        end = i + 1;
        if (lead < 0x80)
            return 1;
        auto const kind = classify(lead);
        if (kind.length == 0)
            return 0;
        std::size_t const full_end = i + static_cast<std::size_t>(kind.length);
        // The lead narrows only the second byte. For E2 82 41 the loop stops at 41 with `end` two
        // past `i`, so both bytes share one replacement and the 'A' is read next.
        while (end < full_end && end < bytes.size()) {
            auto const byte = static_cast<std::uint8_t>(bytes[end]);
            bool const fits
                = end == i + 1 ? (byte >= kind.second_min && byte <= kind.second_max) : (byte >= 0x80 && byte <= 0xBF);
            if (!fits)
                break;
            ++end;
        }
        return end == full_end ? static_cast<std::size_t>(kind.length) : 0;
    }

}

bool is_valid_utf8(std::string_view bytes)
{
    std::size_t i = 0;
    std::size_t end = 0;
    while (i < bytes.size()) {
        if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        if (sequence_at(bytes, i, end) == 0)
            return false;
        i = end;
    }
    return true;
}

std::string to_utf8_lossy(std::string_view bytes)
{
    std::string text;
    // Only a starting size: a stray byte grows to three, so the text may outgrow it.
    text.reserve(bytes.size());
    std::size_t i = 0;
    std::size_t end = 0;
    while (i < bytes.size()) {
        if (sequence_at(bytes, i, end) > 0)
            text.append(bytes.substr(i, end - i));
        else
            text += replacement_character;
        i = end;
    }
    return text;
}

}
