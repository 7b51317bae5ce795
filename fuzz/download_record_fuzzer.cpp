// libFuzzer target for the delivery service's answer: body text decoding by
// charset, then the strict download-record reader. Checks that the text is
// always valid UTF-8 and that every record it accepts survives a round trip.

#include "lib/delivery/body_text.hpp"
#include "lib/delivery/download_info.hpp"

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

namespace {

// Takes each character's length from its lead byte, then requires every following byte of it to
// have the form 10xxxxxx. Empty text is valid.
bool valid_utf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        auto const lead = static_cast<unsigned char>(text[i]);
        // Tests the lead's top bits: 0xE2 >> 4 is 0xE, so three bytes. A stray continuation byte
        // such as 0x80 matches no case and gets 0, which is refused.
        int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        // The length check must come before the loop below, which would otherwise read past the
        // end of a truncated character.
        if (length == 0 || i + length > text.size())
            return false;
        for (int k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static constexpr char const* content_types[] = { "application/json", "application/json; charset=utf-16le",
        "text/plain; charset=\"UTF-16BE\"", "application/json;charset=iso-8859-1", "text/json; charset=bogus" };
    // The first byte is read as a selector below, so an empty input has to leave here.
    if (size == 0)
        return 0;
    // One input byte picks the charset, so mutation can reach each of them: 7 % 5 = 2 selects
    // UTF-16BE. A one-byte input decodes an empty body.
    char const* content_type = content_types[data[0] % std::size(content_types)];
    std::string_view const body(reinterpret_cast<char const*>(data + 1), size - 1);

    std::string const text = orvane::decode_body_text(body, content_type);
    if (!valid_utf8(text))
        std::abort();

    orvane::Result<orvane::DownloadInfo> record = orvane::decode_download_info(text);
    // A refused record is a normal outcome; only accepted ones go through the round trip.
    if (!record)
        return 0;
    // Built field by field from the decoded record, so a field missing here would not reach the
    // second decoding.
    nlohmann::json const again = { { "message", record->message }, { "url", record->url },
        { "file_name", record->file_name }, { "product_name", record->product_name },
        { "product_key", record->product_key }, { "download_count", record->download_count }, { "tag", record->tag },
        { "specs", record->specs }, { "description", record->description }, { "release_date", record->release_date } };
    orvane::Result<orvane::DownloadInfo> reread = orvane::decode_download_info(again.dump());
    // Both a refusal of the rewritten record and a changed field end the run as a crash.
    if (!reread || !(*reread == *record))
        std::abort();
    return 0;
}
