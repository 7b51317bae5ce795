#pragma once

#include <string>

namespace orvane {

// Argument records of the commands, member names exactly as the page sends
// them (their mixed styles are part of the contract).

struct DownloadParams {
    std::string productCode;
    std::string downloadId;
    std::string installDir;
};

struct ChangeInstallParams {
    std::string productKey;
    std::string newInstallPath;
};

struct DeleteParams {
    std::string product_key;
    std::string installPath;
    bool delete_files { false };
};

}
