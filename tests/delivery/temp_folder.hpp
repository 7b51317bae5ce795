#pragma once

#include "common/result.hpp"
#include "installer_context/executable_locator.hpp"
#include "installer_context/installer_context.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

namespace orvane::testing {

// A fresh folder below the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder()
    {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() / ("orvane-delivery-" + std::to_string(random()));
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(TempFolder const&) = delete;
    TempFolder& operator=(TempFolder const&) = delete;

    std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline void write_file(std::filesystem::path const& path, std::string const& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
}

inline std::string read_file(std::filesystem::path const& path)
{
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
    if (!setting)
        throw std::runtime_error(setting.error().message);
    return InstallerContext(std::move(setting).value());
}

}
