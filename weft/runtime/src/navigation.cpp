// Keeps every window's main frame on our own scheme, so a window never shows anything but our pages
// and never hosts remote content with the bridge in it. Frames inside a page may show other origins
// (the bridge is never injected there). Outside links reach the system's handler only through a
// plug-in that opens addresses (the shell plug-in, under its own rules).
//
// WebKit asks before every navigation of every frame, but does not say which frame a navigation is
// for, nor which frame started it. So the decision when a navigation is asked for goes by what it
// is:
// - our own scheme proceeds;
// - a link the user clicks, in any frame, to any other address never navigates: a web, mail or
//   phone address opens in the system's handler if a plug-in takes it, and the window (and the
//   frame) stay where they are; anything else (about:, file:, other schemes) is refused, except
//   data: and blob: addresses, which a page links to for downloads (WebKit never shows a data:
//   document in the main frame, and a blob: one has a response, dropped below);
// - no frame ever loads a file;
// - navigations that scripts, forms, frame elements and history start may load other addresses
//   into frames. Should one of them be for the main frame, its response is dropped; a main-frame
//   document of another address that has no response (about:blank) is replaced by the window's
//   last page of our own as soon as it is shown; a main-frame load that fails shows no error page.
#include <glib.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "app_impl.hpp"
#include "weft/test_seams.hpp"

namespace weft {

namespace {

bool is_local(std::string_view uri) { return uri.starts_with("weft://localhost/"); }

bool has_scheme(std::string_view uri, std::string_view scheme) {
  return uri.size() > scheme.size() && uri[scheme.size()] == ':' &&
         g_ascii_strncasecmp(uri.data(), scheme.data(), scheme.size()) == 0;
}

struct Guard {
  App::Impl* app;
  std::string label;
  std::string last_local;  // the last document of our own that the main frame showed
};

bool refuse(WebKitPolicyDecision* decision, std::string_view uri) {
  test_seams::trace("refused navigation to " + std::string(uri));
  webkit_policy_decision_ignore(decision);
  return true;
}

// A plug-in that opens outside addresses in the system's handler (under its own rules) takes it.
bool offer_outside(App::Impl& app, std::string_view uri) {
  for (auto& plugin : app.plugins)
    if (plugin->open_address(uri)) return true;
  return false;
}

gboolean decide_navigation(Guard& guard, WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* found = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view uri = found ? found : "";
  if (is_local(uri)) return FALSE;
  if (has_scheme(uri, "file")) return refuse(decision, uri);
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) return FALSE;
  if (offer_outside(*guard.app, uri)) return refuse(decision, uri);
  if (has_scheme(uri, "data") || has_scheme(uri, "blob")) return FALSE;
  return refuse(decision, uri);
}

// The main frame's document must come from our scheme: any other response for it is dropped.
gboolean decide_response(WebKitResponsePolicyDecision* decision) {
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return FALSE;
  const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
  if (uri == nullptr || is_local(uri)) return FALSE;
  return refuse(WEBKIT_POLICY_DECISION(decision), uri);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return decide_navigation(*static_cast<Guard*>(data), decision);
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return decide_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // Pages open further windows through the webview commands only.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

// A main-frame load that fails (an address that cannot be reached) leaves the page as it is, instead
// of WebKit's error page taking its place.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error, gpointer) {
  test_seams::trace(std::string("main-frame load of ") + uri + " failed: " + error->message);
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto& guard = *static_cast<Guard*>(data);
  const char* found = webkit_web_view_get_uri(view);
  const std::string_view uri = found ? found : "";
  if (is_local(uri)) {
    guard.last_local = uri;
  } else if (!guard.last_local.empty()) {
    std::fprintf(stderr, "window %s was made to show %.*s; loading %s again\n", guard.label.c_str(),
                 static_cast<int>(uri.size()), uri.data(), guard.last_local.c_str());
    webkit_web_view_load_uri(view, guard.last_local.c_str());
  }
}

}  // namespace

void guard_navigation(App::Impl& app, WebKitWebView* view, const std::string& label) {
  auto* guard = new Guard{&app, label, {}};
  g_object_set_data_full(G_OBJECT(view), "weft-navigation-guard", guard,
                         [](gpointer data) { delete static_cast<Guard*>(data); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), guard);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), guard);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
}

void keep_files_out_of_pages(WebKitWebContext* context) {
  // Our scheme is a local one, which WebKit lets show file: addresses. A page that followed a link to
  // one into a new window would make WebKit end the page's web process (it holds a web process
  // that names a file it was never given as misbehaving). Only file: documents may show file:
  // addresses; ours never are one, so pages cannot even start such a load.
  webkit_security_manager_register_uri_scheme_as_display_isolated(webkit_web_context_get_security_manager(context),
                                                                  "file");
}

}  // namespace weft
