/*
 * Joins the compile-time identity, window settings and permissions with the page's assets and a
 * policy built for the product service.
 */
#include "shell/shell_config.hpp"

#include "shell/assets/page_policy.hpp"

namespace orvane {

Result<ShellConfig> build_shell_config(std::span<AssetEntry const> page_assets, std::string_view product_service_url)
{
    AssetTable assets { page_assets };
    // A table that fails validation ends the call here, before any configuration exists.
    TRY(assets.validate());
    return ShellConfig { app_identity, main_window_config, &PermissionTable::main_window(), assets,
        page_content_security_policy(product_service_url) };
}

}
