#pragma once

#include "installer_context/app_folder.hpp"
#include "installer_context/installer_context.hpp"

#include <filesystem>
#include <stdexcept>

namespace orvane::testing {

// The shared state as start-up makes it, with `folder` as the app's folder:
// config.json, the cover cache and the installation lists go there.
inline InstallerContext started_context(std::filesystem::path const& folder)
{
    auto setting = RuntimeSetting::create(AppFolder(folder));
    if (!setting)
        throw std::runtime_error(setting.error().message);
    return InstallerContext(std::move(setting).value());
}

}
