#pragma once

#include "common/result.hpp"

#include <string>

namespace orvane {

// The file's whole content as standard Base64 text. A failure is the system's
// description of it with its error number, e.g.
// "No such file or directory (os error 2)"; anything but a regular file or a
// folder (a FIFO, a device, a socket) fails with "Not a regular file" without
// being read, and a file larger than `max_cover_size` with "File too large
// (os error 27)". Blocking (run it off the window's thread); thread-safe.
Result<std::string> read_image_file(std::string const& path);

}
