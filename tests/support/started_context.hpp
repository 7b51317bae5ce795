#pragma once

#include "installer_context/executable_locator.hpp"
#include "installer_context/installer_context.hpp"

#include <filesystem>
#include <stdexcept>

namespace orvane::testing {

// Pretends the executable lives in `folder`: config.json, the cover cache
// and the installation lists go there.
inline ExecutableLocator locator_in(std::filesystem::path const& folder)
{
    return [executable = folder / "storeinstaller"]() -> Result<std::filesystem::path> { return executable; };
}

// The shared state as start-up makes it, with the library store in `folder`.
inline InstallerContext started_context(std::filesystem::path const& folder)
{
    auto setting = RuntimeSetting::create(locator_in(folder));
    if (!setting)
        throw std::runtime_error(setting.error().message);
    return InstallerContext(std::move(setting).value());
}

}
