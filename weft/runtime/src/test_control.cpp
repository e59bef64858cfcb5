// Test build only: a control socket through which end-to-end tests run script in a window's page
// (main world, as the page itself would) and read the answer. Named by WEFT_TEST_CONTROL.
#ifdef WEFT_TEST_SEAMS
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>

#include <cstdlib>

#include "app_impl.hpp"
#include "weft/glib_ptr.hpp"
#include "weft/test_seams.hpp"

namespace weft {

namespace {

struct Connection {
  App* app;
  GObjectPtr<GIOStream> stream;
  GObjectPtr<GDataInputStream> input;
};

void read_next(Connection* connection);

void answer(Connection* connection, const Json& message) {
  std::string line = message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  GOutputStream* out = g_io_stream_get_output_stream(connection->stream.get());
  g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, nullptr);
  read_next(connection);
}

void on_script_done(GObject* source, GAsyncResult* result, gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  GError* error = nullptr;
  const GObjectPtr<JSCValue> value(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error));
  const GErrorPtr error_owner(error);
  if (!value) return answer(connection, {{"ok", false}, {"error", error ? error->message : "script failed"}});
  Json reply = {{"ok", true}, {"value", nullptr}};
  if (!jsc_value_is_undefined(value.get())) {
    const GChars json(jsc_value_to_json(value.get(), 0));
    if (json) reply["value"] = Json::parse(json.get(), nullptr, false);
  }
  answer(connection, reply);
}

void handle(Connection* connection, const Json& request) {
  App& app = *connection->app;
  const std::string op = request.value("op", "eval");
  if (op == "windows") {
    Json labels = Json::array();
    for (Window* window : app.windows()) labels.push_back(window->label());
    return answer(connection, {{"ok", true}, {"value", labels}});
  }
  if (op == "stats") {
    const test_seams::MainWork longest = test_seams::longest_main_work();
    return answer(connection, {{"ok", true},
                               {"value",
                                {{"longest_main_work_us", longest.us},
                                 {"what", longest.what},
                                 {"largest_upload_body", test_seams::largest_upload_body()}}}});
  }
  if (op == "open") {
    WindowConfig config;
    config.label = request.value("label", "");
    config.url = request.value("url", "index.html");
    config.title = config.label;
    auto opened = impl_of(app).create_window(config);
    if (!opened) return answer(connection, {{"ok", false}, {"error", opened.error().message}});
    return answer(connection, {{"ok", true}, {"value", config.label}});
  }
  Window* window = app.window(request.value("window", "main"));
  if (!window || !window->webview()) return answer(connection, {{"ok", false}, {"error", "no such window"}});
  const std::string script = request.value("script", "");
  webkit_web_view_call_async_javascript_function(window->webview(), script.c_str(), -1, nullptr, nullptr, nullptr,
                                                 nullptr, on_script_done, connection);
}

void on_line(GObject* source, GAsyncResult* result, gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  gsize length = 0;
  const GChars line(g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source), result, &length, nullptr));
  if (!line) {
    delete connection;
    return;
  }
  Json request = Json::parse(line.get(), nullptr, false);
  if (!request.is_object()) return answer(connection, {{"ok", false}, {"error", "not a JSON object"}});
  handle(connection, request);
}

void read_next(Connection* connection) {
  g_data_input_stream_read_line_async(connection->input.get(), G_PRIORITY_DEFAULT, nullptr, on_line, connection);
}

gboolean on_incoming(GSocketService*, GSocketConnection* socket, GObject*, gpointer data) {
  auto* connection =
      new Connection{static_cast<App*>(data), GObjectPtr<GIOStream>(G_IO_STREAM(g_object_ref(socket))), nullptr};
  connection->input.reset(g_data_input_stream_new(g_io_stream_get_input_stream(connection->stream.get())));
  read_next(connection);
  return TRUE;
}

}  // namespace

void start_test_control(App& app) {
  const char* path = std::getenv("WEFT_TEST_CONTROL");
  if (!path) return;
  GSocketService* service = g_socket_service_new();
  const GObjectPtr<GSocketAddress> address(g_unix_socket_address_new(path));
  g_socket_listener_add_address(G_SOCKET_LISTENER(service), address.get(), G_SOCKET_TYPE_STREAM,
                                G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, nullptr);
  g_signal_connect(service, "incoming", G_CALLBACK(on_incoming), &app);
  g_socket_service_start(service);
}

}  // namespace weft
#endif
