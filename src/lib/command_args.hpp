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

// The argument of `repair_installation`: the product to repair and the id
// its job's events carry (made by the page, like a download's).
struct RepairParams {
    std::string productKey;
    std::string downloadId;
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
