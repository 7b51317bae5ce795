#pragma once

#include "common/result.hpp"
#include "shell/assets/asset_table.hpp"
#include "shell/bridge/permission_table.hpp"

#include <span>
#include <string>
#include <string_view>

namespace orvane {

struct AppIdentity {
    std::string_view product_name;
    std::string_view version;
    std::string_view identifier;
};

struct WindowConfig {
    std::string_view label;
    std::string_view title;
    int width;
    int height;
    // The smallest size the layout fits in: its fixed minimum width, and a
    // height that keeps the code field, the filter and a few cards in view.
    int min_width;
    int min_height;
    // Path of the first document, looked up in the asset table.
    std::string_view page;
};

// The compiled-in configuration the shell starts from. Nothing of it is read
// from disk.
struct ShellConfig {
    AppIdentity identity;
    WindowConfig window;
    PermissionTable const* permissions;
    AssetTable assets;
    // The Content-Security-Policy sent with every page document.
    std::string page_policy;
};

inline constexpr AppIdentity app_identity { "storeinstaller", "0.1.0", "com.storeInstaller.dev" };
inline constexpr WindowConfig main_window_config { "main", "Orvane Store", 1000, 600, 900, 480, "/index.html" };

// Assembles the configuration around a generated asset table and checks that
// table; fails when the table cannot serve the page. The page may reach the
// product service at `product_service_url` and nothing else on the network.
Result<ShellConfig> build_shell_config(std::span<AssetEntry const> page_assets, std::string_view product_service_url);

}
