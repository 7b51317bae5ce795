#pragma once

#include "shell/bridge/bridge_dispatcher.hpp"

#include <gtk/gtk.h>
#include <optional>
#include <string>

namespace orvane {

// "dialog:open" {directory, multiple, title?, defaultPath?}: the native open
// dialog, asynchronous, answering with the chosen path (an array when
// `multiple`), or null when cancelled. In automation builds
// "test:set_next_folder" sets the next answer instead, so tests never drive a
// native dialog. Main thread.
class FolderPicker {
public:
    explicit FolderPicker(GtkWindow* parent)
        : m_parent(parent)
    {
    }

    void register_operations(BridgeDispatcher& dispatcher);

private:
    void open(nlohmann::json const& args, ReplyFn reply);

    GtkWindow* m_parent;
#ifdef ORVANE_AUTOMATION
    // Set: the next dialog answers with this (a path, or null for "cancelled").
    std::optional<nlohmann::json> m_next_answer;
#endif
};

}
