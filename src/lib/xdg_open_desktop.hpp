#pragma once

#include "lib/desktop.hpp"

#include <string>
#include <string_view>

namespace orvane {

// Linux desktop services through the desktop's default opener (`xdg-open`).
// The folder goes to it as a `file://` URI so that no path, however it is
// spelled ("-x", "https:..."), can be read as an option or another scheme.
// The opener is started directly, never through a shell, and never waited
// for; a thread of its own reaps it so no zombie is left behind.
// Thread-safe.
class XdgOpenDesktop final : public Desktop {
public:
    // `opener` is looked up on PATH unless it contains a slash.
    explicit XdgOpenDesktop(std::string opener = "xdg-open");

    void open_folder(std::string const& path) override;

private:
    std::string m_opener;
};

// `file://` followed by the absolute path, every byte outside the unreserved
// characters and "/" percent-encoded.
std::string file_uri(std::string_view path);

}
