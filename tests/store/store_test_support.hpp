#pragma once

// Real files in a temporary folder, and a library store that finds its
// config.json there through a fake executable path.

#include "installer_context/executable_locator.hpp"
#include "support/file_size_limit.hpp"
#include "support/temp_folder.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::testing {

inline std::string read_file(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

inline void write_file(std::filesystem::path const& path, std::string const& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Pretends the executable lives in `folder`, so config.json is looked up there.
inline ExecutableLocator locator_in(std::filesystem::path const& folder)
{
    return [executable = folder / "storeinstaller"]() -> Result<std::filesystem::path> { return executable; };
}

// Drops to an unprivileged user for the scope when running as root, so that
// permission bits apply (root would ignore them).
class UnprivilegedScope {
public:
    UnprivilegedScope()
    {
        if (::geteuid() == 0) {
            m_dropped = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
            if (!m_dropped)
                throw std::runtime_error("cannot drop privileges");
        }
    }
    ~UnprivilegedScope()
    {
        if (m_dropped) {
            [[maybe_unused]] auto uid = ::seteuid(0);
            [[maybe_unused]] auto gid = ::setegid(0);
        }
    }
    UnprivilegedScope(UnprivilegedScope const&) = delete;
    UnprivilegedScope& operator=(UnprivilegedScope const&) = delete;

private:
    bool m_dropped { false };
};

}
