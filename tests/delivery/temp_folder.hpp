/*
 * Sets up and inspects files for the delivery tests, and builds a real InstallerContext whose
 * settings live in a folder of the test's choosing.
 */
#pragma once

#include "common/result.hpp"
#include "installer_context/executable_locator.hpp"
#include "installer_context/installer_context.hpp"
#include "support/temp_folder.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

namespace orvane::testing {

inline void write_file(std::filesystem::path const& path, std::string const& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
}

inline std::string read_file(std::filesystem::path const& path)
{
    // A file that cannot be opened yields an empty string, just as an empty file does.
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// The executable "lives" in `folder`: config.json and the cover cache go there.
inline ExecutableLocator locator_in(std::filesystem::path const& folder)
{
    return [executable = folder / "orvane-store"]() -> Result<std::filesystem::path> { return executable; };
}

inline InstallerContext started_context(std::filesystem::path const& app_folder)
{
    auto setting = RuntimeSetting::create(locator_in(app_folder));
    // A context cannot be built without settings, so a failed create ends the test with its
    // message.
    if (!setting)
        throw std::runtime_error(setting.error().message);
    return InstallerContext(std::move(setting).value());
}

}
