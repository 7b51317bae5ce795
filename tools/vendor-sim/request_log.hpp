#pragma once

#include "common/handle.hpp"
#include "common/result.hpp"

#include <filesystem>
#include <string>
#include <unistd.h>

namespace orvane::vendor_sim {

// A file with one line per archive request: the path asked for, a tab, and
// the Range header it came with ("-" without one), so a test can tell which
// bytes each request fetched. Each line goes out in one append, so the lines
// of concurrent requests never mix and a killed simulator leaves whole lines.
class RequestLog {
public:
    static Result<RequestLog> open(std::filesystem::path const& path);

    void record(std::string const& path, std::string const& range) const;

private:
    static void close_file(int descriptor) { ::close(descriptor); }
    using File = Handle<int, close_file, -1>;

    explicit RequestLog(File file)
        : m_file(std::move(file))
    {
    }

    File m_file;
};

}
