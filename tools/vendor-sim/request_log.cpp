#include "request_log.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace orvane::vendor_sim {

namespace {

    // A decoded path may hold a line break or a tab, which must not split
    // or shift its line.
    std::string one_field(std::string text)
    {
        for (char& c : text) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                c = '?';
        }
        return text;
    }

}

Result<RequestLog> RequestLog::open(std::filesystem::path const& path)
{
    int const descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return Error { "Cannot open the request log " + path.string() + ": " + std::strerror(errno) };
    return RequestLog(File(descriptor));
}

void RequestLog::record(std::string const& path, std::string const& range) const
{
    std::string const line = one_field(path) + "\t" + (range.empty() ? "-" : one_field(range)) + "\n";
    // A log that cannot be written loses its line; the answer still goes out.
    [[maybe_unused]] ssize_t const written = ::write(m_file.get(), line.data(), line.size());
}

}
