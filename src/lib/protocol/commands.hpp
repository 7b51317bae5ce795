#pragma once

#include "common/result.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The argument records of the commands. The page spells their members in
// mixed styles (`productCode` beside `product_key`); those spellings live in
// commands.cpp alone.

// `params` of `download_product`.
struct DownloadParams {
    std::string product_code;
    std::string download_id;
    std::string install_dir;

    bool operator==(DownloadParams const&) const = default;
};

// `params` of `repair_installation`: the product to repair and the id its
// job's events carry (made by the page, like a download's).
struct RepairParams {
    std::string product_key;
    std::string download_id;

    bool operator==(RepairParams const&) const = default;
};

// `params` of `change_install_path`.
struct ChangeInstallParams {
    std::string product_key;
    std::string new_install_path;

    bool operator==(ChangeInstallParams const&) const = default;
};

// `params` of `delete_installation`.
struct DeleteParams {
    std::string product_key;
    std::string install_path;
    bool delete_files { false };

    bool operator==(DeleteParams const&) const = default;
};

// Decoding of a command's argument object before its body runs; `command` is
// the name the rejection gives.

// `path` of `validate_path`, `read_image_file` and `open_folder`.
Result<std::string> decode_path(std::string_view command, nlohmann::json const& args);
// `paths` of `validate_paths`.
Result<std::vector<std::string>> decode_paths(std::string_view command, nlohmann::json const& args);
// `downloadId` of `cancel_download` and `pause_download`.
Result<std::string> decode_download_id(std::string_view command, nlohmann::json const& args);
// `productKey` of `verify_installation`.
Result<std::string> decode_product_key(std::string_view command, nlohmann::json const& args);
Result<DownloadParams> decode_download_params(std::string_view command, nlohmann::json const& args);
Result<RepairParams> decode_repair_params(std::string_view command, nlohmann::json const& args);
Result<ChangeInstallParams> decode_change_install_params(std::string_view command, nlohmann::json const& args);
Result<DeleteParams> decode_delete_params(std::string_view command, nlohmann::json const& args);

// The download id of a call that starts a download job, when its arguments
// name one; the full decoding, with its errors, happens later.
std::optional<std::string> peek_download_id(nlohmann::json const& args);

// The argument objects as the page sends them.
nlohmann::json download_product_args(DownloadParams const& params);
nlohmann::json repair_installation_args(RepairParams const& params);
nlohmann::json change_install_path_args(ChangeInstallParams const& params);
nlohmann::json delete_installation_args(DeleteParams const& params);

}
