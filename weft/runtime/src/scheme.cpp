// Our URL scheme: serves the asset table to the windows, and carries bytes between pages and the
// bridge (/.weft/bytes).
#include <glib.h>

#include <optional>
#include <string>
#include <string_view>

#include "app_impl.hpp"
#include "weft/serve_asset.hpp"

namespace weft {

namespace {

constexpr std::string_view kBytesPath = "/.weft/bytes";

void finish(WebKitURISchemeRequest* request, int status, const char* reason, std::vector<std::uint8_t> body,
            std::string_view content_type) {
  auto* owned = new std::vector<std::uint8_t>(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  // The header list replaces the response's headers, the type among them: it goes in the list too,
  // or pages (response.headers, WebAssembly streaming) see none.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  const std::string type(content_type);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  // Module scripts and fetches of our own pages are CORS requests even on our own origin; no other
  // origin is ever allowed.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kOrigin);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void finish_status(WebKitURISchemeRequest* request, int status, const char* reason) {
  finish(request, status, reason, {}, "text/plain");
}

// Byte transfers are for our own pages only: the request must come from a local document.
bool from_local_page(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (headers == nullptr) return false;
  const char* referer = soup_message_headers_get_one(headers, "Referer");
  const char* origin = soup_message_headers_get_one(headers, "Origin");
  const bool local_referer = referer != nullptr && std::string_view(referer).starts_with("weft://localhost/");
  const bool local_origin = origin == nullptr || std::string_view(origin) == kOrigin;
  return local_referer && local_origin;
}

std::vector<std::uint8_t> text_body(std::string_view text) { return {text.begin(), text.end()}; }

void handle_bytes(App::Impl& app, WebKitURISchemeRequest* request, std::string_view path) {
  if (!from_local_page(request)) return finish_status(request, 403, "Forbidden");
  const std::string_view method = webkit_uri_scheme_request_get_http_method(request);
  if (method == "POST" && path == kBytesPath) {
    g_object_ref(request);
    return app.bridge->bytes().receive_upload(
        webkit_uri_scheme_request_get_http_body(request), [request](Result<std::string> token) {
          if (token) finish(request, 200, "OK", text_body(*token), "text/plain");
          else finish(request, 413, "Content Too Large", text_body(token.error().message), "text/plain");
          g_object_unref(request);
        });
  }
  if (method == "GET" && path.size() > kBytesPath.size() + 1 && path[kBytesPath.size()] == '/') {
    if (auto bytes = app.bridge->bytes().take(std::string(path.substr(kBytesPath.size() + 1))))
      return finish(request, 200, "OK", std::move(*bytes), "application/octet-stream");
  }
  finish_status(request, 404, "Not Found");
}

void handle_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& app = *static_cast<App::Impl*>(data);
  const std::string_view path = webkit_uri_scheme_request_get_path(request);
  if (path.starts_with(kBytesPath)) return handle_bytes(app, request, path);
  auto served = serve_asset(*app.context.assets, path);
  if (!served) return finish_status(request, 404, "Not Found");
  finish(request, 200, "OK", std::move(served->bytes), served->content_type);
}

// The webview's folder inside one of the application's; none (WebKit's own default) when the
// application's folder is unknown.
std::optional<std::string> webview_dir(const Result<std::string>& app_folder) {
  if (!app_folder) return std::nullopt;
  return *app_folder + "/webview";
}

const char* or_null(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }

}  // namespace

WebKitWebContext* create_web_context(App::Impl& app) {
  const std::optional<std::string> data_dir = webview_dir(app.base_dirs->resolve(BaseDirectory::AppData));
  const std::optional<std::string> cache_dir = webview_dir(app.base_dirs->resolve(BaseDirectory::AppCache));
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", or_null(data_dir), "base-cache-directory", or_null(cache_dir), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(context, kScheme, handle_request, &app, nullptr);
  // Secure and CORS-enabled: our pages are a secure origin like an https one (workers, Blobs,
  // history within the origin). Display-isolated: only documents of our own scheme may load,
  // embed or fetch anything from it, so remote pages and frames reach none of it. Not local: a
  // local origin would make our pages file-like (no workers, no Blob reading, no history routes)
  // and let them load files by path.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_display_isolated(security, kScheme);
  return context;
}

}  // namespace weft
