#pragma once

#include "common/result.hpp"
#include "lib/desktop.hpp"
#include "shell/bridge/bridge_dispatcher.hpp"

#include <string>

namespace orvane {

// Opens folders and addresses with the desktop's default application through
// GIO (the same mime associations the file manager uses; no helper program
// has to be installed).
class GioDesktop final : public Desktop {
public:
    // A worker thread, never the main one: the launch starts on the main
    // thread and this waits for its outcome.
    Result<void> open_folder(std::string const& path) override;

    // Main thread. Fails with GIO's description when no application takes it.
    static Result<void> open_uri(std::string const& uri);

    // "opener:open_url": only mail, telephone and web addresses.
    static void register_operations(BridgeDispatcher& dispatcher);
};

}
