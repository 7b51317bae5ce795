#pragma once

#include "common/result.hpp"
#include "lib/command_args.hpp"

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace orvane {

// Decoding of a call's argument object before any command body runs. Every
// rejection names the argument, the command and the reason. Members that a
// record does not name are ignored; names are matched exactly.

Result<std::string> decode_path(std::string_view command, nlohmann::json const& args);
// The `downloadId` argument of `cancel_download`.
Result<std::string> decode_download_id(std::string_view command, nlohmann::json const& args);
// The `productKey` argument of `verify_installation`.
Result<std::string> decode_product_key(std::string_view command, nlohmann::json const& args);
Result<DownloadParams> decode_download_params(std::string_view command, nlohmann::json const& args);
Result<RepairParams> decode_repair_params(std::string_view command, nlohmann::json const& args);
Result<ChangeInstallParams> decode_change_install_params(std::string_view command, nlohmann::json const& args);
Result<DeleteParams> decode_delete_params(std::string_view command, nlohmann::json const& args);

}
