#pragma once

#include "shell/shell_config.hpp"

#include <webkit2/webkit2.h>

namespace orvane {

// The name WebDriver clients put in `browserName` to drive this app.
inline constexpr char const* automation_browser_name = "OrvaneStore";

// Lets WebKitWebDriver drive the app: allows automation on `context` and hands
// every automation session the main view instead of a new one. Only called
// for automation runs. Main thread; `view` must outlive `context`.
void enable_automation(WebKitWebContext* context, WebKitWebView* view, AppIdentity const& identity);

}
