#pragma once

#include "shell/assets/asset_table.hpp"

#include <span>

namespace orvane {

// The page build, generated at build time by orvane_asset_packer.
std::span<AssetEntry const> page_assets();

}
