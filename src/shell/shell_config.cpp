#include "shell/shell_config.hpp"

namespace orvane {

Result<ShellConfig> build_shell_config(std::span<AssetEntry const> page_assets)
{
    AssetTable assets { page_assets };
    if (auto valid = assets.validate(); !valid)
        return valid.error();
    return ShellConfig { app_identity, main_window_config, &PermissionTable::main_window(), assets };
}

}
