// Keeps every window's main frame on our own scheme: a page with the bridge never turns into
// remote content. Outside links go to the system's handler instead.
#include <gio/gio.h>

#include <string_view>

#include "app_impl.hpp"

namespace weft {

namespace {

bool is_local(std::string_view uri) { return uri.starts_with("weft://localhost/"); }

bool opens_outside(std::string_view uri) {
  for (std::string_view scheme : {"http://", "https://", "mailto:", "tel:"})
    if (uri.size() >= scheme.size() && g_ascii_strncasecmp(uri.data(), scheme.data(), scheme.size()) == 0)
      return true;
  return false;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool main_frame = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                          webkit_navigation_action_get_frame_name(action) == nullptr;
  if (uri == nullptr) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (!main_frame || is_local(uri))) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && is_local(uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // A user's click on an outside link opens it in the system's handler; anything else is dropped.
  if (opens_outside(uri) && webkit_navigation_action_is_user_gesture(action))
    g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, nullptr, nullptr);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void guard_navigation(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace weft
