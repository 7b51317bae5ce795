#pragma once

#include "common/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

// The delivery service's download record for one product code.
struct DownloadInfo {
    std::string message;
    std::string url;
    std::string file_name;
    std::string product_name;
    std::string product_key;
    std::uint32_t download_count { 0 };
    std::string tag;
    std::string specs;
    std::string description;
    std::string release_date;

    bool operator==(DownloadInfo const&) const = default;
};

// Strict decoding: one JSON object, every member present with its exact JSON
// type, `download_count` an integer 0..4294967295, no member given twice;
// members we do not know are skipped. `file_name` must be one plain name: no
// `/`, no NUL, and less ".zip" neither empty, `.` nor `..`. Fails with the
// reader's description.
// Thread-safe.
Result<DownloadInfo> decode_download_info(std::string_view text);

}
