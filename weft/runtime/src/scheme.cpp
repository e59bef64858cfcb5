// Our URL scheme: serves the asset table to the windows, and carries bytes between pages and the
// bridge (/.weft/bytes).
#include <glib.h>

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "app_impl.hpp"
#include "weft/glib_ptr.hpp"
#include "weft/serve_asset.hpp"

namespace weft {

namespace {

constexpr std::string_view kBytesPath = "/.weft/bytes";

void finish(WebKitURISchemeRequest* request, int status, const char* reason, std::vector<std::uint8_t> body,
            std::string_view content_type) {
  auto* owned = new std::vector<std::uint8_t>(std::move(body));
  const GBytesPtr bytes(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned));
  const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  const GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), reason);
  // The header list replaces the response's headers, the type among them: it goes in the list too,
  // or pages (response.headers, WebAssembly streaming) see none.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  const std::string type(content_type);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  // Module scripts and fetches of our own pages are CORS requests even on our own origin; no other
  // origin is ever allowed.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kOrigin);
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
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

// The total that the first request of an upload in pieces announces ("?size=<bytes>"); without it the
// request's body is the whole upload.
Result<std::optional<std::size_t>> announced_size(WebKitURISchemeRequest* request) {
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  const std::size_t query = uri.find('?');
  if (query == std::string_view::npos) return std::optional<std::size_t>{};
  constexpr std::string_view kSize = "size=";
  const std::string_view value = uri.substr(query + 1);
  std::size_t size = 0;
  const char* end = value.data() + value.size();
  if (!value.starts_with(kSize) || value.size() == kSize.size() ||
      std::from_chars(value.data() + kSize.size(), end, size) != std::from_chars_result{end, std::errc{}})
    return fail("the size of an upload is a whole number of bytes: ?size=<bytes>");
  return size;
}

void answer_upload(WebKitURISchemeRequest* request, ByteStore::Received received) {
  if (received) return finish(request, 200, "OK", text_body(*received), "text/plain");
  const auto& [status, message] = received.error();
  finish(request, status, soup_status_get_phrase(static_cast<guint>(status)), text_body(message), "text/plain");
}

// POST /.weft/bytes[?size=<bytes>] starts an upload and answers its name; POST /.weft/bytes/<name>
// adds the next piece to it; GET /.weft/bytes/<name> takes the bytes of an answer.
void handle_bytes(App::Impl& app, WebKitURISchemeRequest* request, std::string_view path) {
  if (!from_local_page(request)) return finish_status(request, 403, "Forbidden");
  const std::string_view method = webkit_uri_scheme_request_get_http_method(request);
  const bool named = path.size() > kBytesPath.size() + 1 && path[kBytesPath.size()] == '/';
  const std::string name(named ? path.substr(kBytesPath.size() + 1) : std::string_view{});
  ByteStore& store = app.bridge->bytes();
  if (method == "POST" && (named || path == kBytesPath)) {
    auto size = named ? Result<std::optional<std::size_t>>{} : announced_size(request);
    if (!size) return finish(request, 400, "Bad Request", text_body(size.error().message), "text/plain");
    g_object_ref(request);
    auto done = [request](ByteStore::Received received) {
      answer_upload(request, std::move(received));
      g_object_unref(request);
    };
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    if (named) return store.add_piece(name, body, std::move(done));
    return store.start_upload(body, *size, std::move(done));
  }
  if (method == "GET" && named) {
    if (auto bytes = store.take(name)) return finish(request, 200, "OK", std::move(*bytes), "application/octet-stream");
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
  const GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", or_null(data_dir), "base-cache-directory", or_null(cache_dir), nullptr));
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data.get());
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
