/*
 * Turns a folder path into a percent-encoded file URI and starts the opener with it as the only
 * argument. A failed start is dropped silently, and the opener's exit status is not looked at.
 */
#include "lib/xdg_open_desktop.hpp"

#include <cerrno>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace orvane {

namespace {

    bool is_unreserved(unsigned char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~' || c == '/';
    }

}

std::string file_uri(std::string_view path)
{
    std::string absolute(path);
    if (absolute.empty() || absolute.front() != '/') {
        std::error_code ignored;
        absolute = std::filesystem::absolute(absolute, ignored).string();
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    uri.reserve(uri.size() + absolute.size() * 3);
    // Read as unsigned so that c >> 4 stays within 0 to 15 for bytes above 127; a space (0x20)
    // becomes %20.
    for (unsigned char c : absolute) {
        if (is_unreserved(c)) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

XdgOpenDesktop::XdgOpenDesktop(std::string opener)
    : m_opener(std::move(opener))
{
}

void XdgOpenDesktop::open_folder(std::string const& path)
{
    // argv takes writable char pointers, hence the local copies.
    std::string opener = m_opener;
    std::string uri = file_uri(path);
    char* argv[] = { opener.data(), uri.data(), nullptr };
    pid_t pid = 0;
    if (::posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ) != 0)
        return;
    // Only the pid is captured, so this thread may outlive the object.
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
    }).detach();
}

}
