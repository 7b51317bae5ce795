#include "shell/gtk/navigation_guard.hpp"

#include "shell/bridge/page_origin.hpp"
#include "shell/gtk/gio_desktop.hpp"

namespace orvane {

namespace {

    gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
    {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
            return FALSE;
        WebKitNavigationAction* action
            = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        char const* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        auto const verdict = judge_navigation(uri ? uri : "");
        if (verdict == NavigationVerdict::Stay && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        // Only a click of the user hands an address over: a script alone must
        // not be able to start the browser again and again.
        // Failures are not reported, as for every opening.
        if (verdict == NavigationVerdict::OpenInBrowser && webkit_navigation_action_is_user_gesture(action))
            (void)GioDesktop::open_uri(uri);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

}

void guard_navigation(WebKitWebView* view)
{
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    // Without a drop site the window refuses every drag over the view.
    gtk_drag_dest_unset(GTK_WIDGET(view));
}

}
