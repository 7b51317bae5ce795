#pragma once

#include <csignal>
#include <sys/resource.h>

namespace orvane::testing {

// Makes every write past `bytes` fail with EFBIG (instead of killing the
// process with SIGXFSZ) for the scope: a real write failure part-way.
class FileSizeLimitScope {
public:
    explicit FileSizeLimitScope(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_saved_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimitScope()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_saved_handler);
    }
    FileSizeLimitScope(FileSizeLimitScope const&) = delete;
    FileSizeLimitScope& operator=(FileSizeLimitScope const&) = delete;

private:
    rlimit m_saved {};
    void (*m_saved_handler)(int) {};
};

}
