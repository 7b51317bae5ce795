#pragma once

#include <string>

namespace orvane {

// Argument records of the commands; the page's spellings of their members
// are the decoder's.

struct DownloadParams {
    std::string product_code;
    std::string download_id;
    std::string install_dir;
};

struct ChangeInstallParams {
    std::string product_key;
    std::string new_install_path;
};

struct DeleteParams {
    std::string product_key;
    std::string install_path;
    bool delete_files { false };
};

}
