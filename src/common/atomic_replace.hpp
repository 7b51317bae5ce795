#pragma once

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace orvane {

// Replaces `file` with `text` so that it holds either the old or the new
// content in full, whatever fails: a temporary file in the same folder
// (created 0600, so readable only by its user from the first byte), flushed,
// renamed over, and the folder flushed so the rename survives a crash.
// Returns 0, or the errno of the step that failed (the temporary is gone
// then). Callers put their own text around it.
inline int replace_file_atomically(std::filesystem::path const& file, std::string_view text)
{
    std::string temporary = file.string() + ".XXXXXX";
    int const fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error_number = 0;
    while (error_number == 0 && !text.empty()) {
        auto const written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno != EINTR)
            error_number = errno;
        else if (written > 0)
            text.remove_prefix(static_cast<std::size_t>(written));
    }
    if (error_number == 0 && ::fsync(fd) != 0)
        error_number = errno;
    if (::close(fd) != 0 && error_number == 0)
        error_number = errno;
    if (error_number == 0 && ::rename(temporary.c_str(), file.c_str()) != 0)
        error_number = errno;
    if (error_number != 0) {
        ::unlink(temporary.c_str());
        return error_number;
    }
    if (int const folder = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return 0;
}

}
