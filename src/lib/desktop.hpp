#pragma once

#include <string>

namespace orvane {

// The desktop services the core needs without knowing the window toolkit.
// Thread-safe.
class Desktop {
public:
    virtual ~Desktop() = default;
    // Shows a folder in the file manager. Returns at once; failures are the
    // desktop's business and are not reported.
    virtual void open_folder(std::string const& path) = 0;
};

}
