// Keeps every window's main frame on our own scheme, so a window never hosts remote content with the
// bridge in it. Frames inside a page may show other origins (the bridge is never injected there);
// outside links that the user follows go to the system's handler instead.
#include <gio/gio.h>

#include <string>
#include <string_view>

#include "app_impl.hpp"

namespace weft {

namespace {

constexpr const char* kLastGesture = "weft-last-user-gesture-uri";

bool has_scheme(std::string_view uri, std::string_view scheme) {
  return uri.size() >= scheme.size() && g_ascii_strncasecmp(uri.data(), scheme.data(), scheme.size()) == 0;
}

bool is_local(std::string_view uri) { return uri.starts_with("weft://localhost/"); }

bool opens_outside(std::string_view uri) {
  for (std::string_view scheme : {"http://", "https://", "mailto:", "tel:"})
    if (has_scheme(uri, scheme)) return true;
  return false;
}

void open_outside(const char* uri) { g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, nullptr, nullptr); }

// The main frame's document must come from our scheme: any other response for it is dropped.
gboolean decide_response(WebKitWebView* view, WebKitResponsePolicyDecision* decision) {
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return FALSE;
  const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
  if (uri == nullptr || is_local(uri)) return FALSE;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  const auto* clicked = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kLastGesture));
  if (clicked && std::string_view(clicked) == uri && opens_outside(uri)) open_outside(uri);
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
    return decide_response(view, WEBKIT_RESPONSE_POLICY_DECISION(decision));
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri == nullptr) return FALSE;
  const bool gesture = webkit_navigation_action_is_user_gesture(action);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Pages open further windows through the webview commands only.
    if (opens_outside(uri) && gesture) open_outside(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // No frame ever shows the local file system.
  if (has_scheme(uri, "file:")) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // Which frame navigates is not known here; remember a user's click for the response check.
  g_object_set_data_full(G_OBJECT(view), kLastGesture, gesture ? g_strdup(uri) : nullptr, g_free);
  return FALSE;
}

}  // namespace

void guard_navigation(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace weft
