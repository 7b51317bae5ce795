#pragma once

#include "shell/assets/asset_table.hpp"

#include <span>

namespace orvane {

// The application icons compiled into the program (the PNG sizes).
std::span<AssetEntry const> app_icon_assets();

// Makes them the default icon of every window. Main thread, after GTK init;
// an icon that cannot be decoded is skipped.
void install_app_icons();

}
