// Keeps every window's main frame on our own scheme, so a window never hosts remote content with the
// bridge in it. Frames inside a page may show other origins (the bridge is never injected there).
// Outside links reach the system's handler only through the shell plug-in, under its rules.
#include <glib.h>

#include <string_view>

#include "app_impl.hpp"

namespace weft {

namespace {

bool is_local(std::string_view uri) { return uri.starts_with("weft://localhost/"); }

// The main frame's document must come from our scheme: any other response for it is dropped.
gboolean decide_response(WebKitResponsePolicyDecision* decision) {
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return FALSE;
  const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
  if (uri == nullptr || is_local(uri)) return FALSE;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return decide_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // Pages open further windows through the webview commands only.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // No frame ever shows the local file system.
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri == nullptr || g_ascii_strncasecmp(uri, "file:", 5) != 0) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

void guard_navigation(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace weft
