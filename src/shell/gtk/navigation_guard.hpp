#pragma once

#include <webkit2/webkit2.h>

namespace orvane {

// Keeps the view on the page: navigations of our own origin load, a web
// address the user clicked goes to the default browser, every other
// navigation and every new window loads nothing, and nothing dropped onto the
// view is taken (a dropped file or link would otherwise replace the page).
// Main thread.
void guard_navigation(WebKitWebView* view);

}
