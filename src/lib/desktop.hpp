#pragma once

#include "common/result.hpp"

#include <string>

namespace orvane {

// The desktop services the core needs without knowing the window toolkit.
// Thread-safe.
class Desktop {
public:
    virtual ~Desktop() = default;
    // Shows a folder in the file manager. Fails with the desktop's own text
    // when no application takes it, so the page can tell the user; it does
    // not wait for the file manager to appear.
    virtual Result<void> open_folder(std::string const& path) = 0;
};

}
