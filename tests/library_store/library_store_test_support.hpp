#pragma once

// Real files in a temporary folder, and a library store that finds its
// config.json there through a fake executable path.

#include "support/file_size_limit.hpp"
#include "support/files.hpp"
#include "support/started_context.hpp"
#include "support/temp_folder.hpp"

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::testing {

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
