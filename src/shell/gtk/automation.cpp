#include "shell/gtk/automation.hpp"

#include <cstdio>
#include <string>

namespace orvane {

namespace {

    struct AutomationTarget {
        WebKitWebView* view;
        std::string version;
    };

    WebKitWebView* hand_over_main_view(WebKitAutomationSession*, gpointer data)
    {
        return static_cast<AutomationTarget*>(data)->view;
    }

    void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data)
    {
        auto* target = static_cast<AutomationTarget*>(data);
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, automation_browser_name);
        unsigned major = 0, minor = 0, micro = 0;
        std::sscanf(target->version.c_str(), "%u.%u.%u", &major, &minor, &micro);
        webkit_application_info_set_version(info, major, minor, micro);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(hand_over_main_view), target);
    }

}

void enable_automation(WebKitWebContext* context, WebKitWebView* view, AppIdentity const& identity)
{
    webkit_web_context_set_automation_allowed(context, TRUE);
    auto* target = new AutomationTarget { view, std::string(identity.version) };
    g_signal_connect_data(
        context, "automation-started", G_CALLBACK(on_automation_started), target,
        [](gpointer data, GClosure*) { delete static_cast<AutomationTarget*>(data); }, GConnectFlags {});
}

}
