#include "test_server.hpp"

#include <brotli/encode.h>
#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <vector>

#include "weft/hex.hpp"
#include "weft/json.hpp"

namespace test_http {

namespace {

constexpr std::size_t kPatternSize = 1 << 20;
constexpr std::size_t kPieceSize = 256 * 1024;

const std::vector<std::uint8_t>& pattern() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> made(kPatternSize);
    for (std::size_t i = 0; i < kPatternSize; ++i) made[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
    return made;
  }();
  return bytes;
}

std::string zlib_compress(const std::string& text, GZlibCompressorFormat format) {
  GZlibCompressor* compressor = g_zlib_compressor_new(format, -1);
  GOutputStream* memory = g_memory_output_stream_new_resizable();
  GOutputStream* out = g_converter_output_stream_new(memory, G_CONVERTER(compressor));
  g_output_stream_write_all(out, text.data(), text.size(), nullptr, nullptr, nullptr);
  g_output_stream_close(out, nullptr, nullptr);
  auto* memory_stream = G_MEMORY_OUTPUT_STREAM(memory);
  std::string compressed(static_cast<const char*>(g_memory_output_stream_get_data(memory_stream)),
                         g_memory_output_stream_get_data_size(memory_stream));
  g_object_unref(out);
  g_object_unref(memory);
  g_object_unref(compressor);
  return compressed;
}

std::string brotli_compress(const std::string& text) {
  std::string compressed(BrotliEncoderMaxCompressedSize(text.size()), '\0');
  std::size_t size = compressed.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                             reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                             reinterpret_cast<std::uint8_t*>(compressed.data())))
    throw std::runtime_error("brotli failed");
  compressed.resize(size);
  return compressed;
}

std::string query_value(GHashTable* query, const char* key, std::string fallback = {}) {
  auto* value = query ? static_cast<const char*>(g_hash_table_lookup(query, key)) : nullptr;
  return value ? value : fallback;
}

void respond(SoupServerMessage* message, unsigned status, const char* type, const std::string& body) {
  soup_server_message_set_status(message, status, nullptr);
  soup_server_message_set_response(message, type, SOUP_MEMORY_COPY, body.data(), body.size());
}

void echo(SoupServerMessage* message, const std::string& path) {
  weft::Json headers = weft::Json::object();
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
  const char *name, *value;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    std::string key(name);
    std::ranges::transform(key, key.begin(), [](char c) { return g_ascii_tolower(c); });
    std::string joined = headers.contains(key) ? headers[key].get<std::string>() + ", " + value : value;
    headers[key] = joined;
  }
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  weft::Json answer{
      {"method", soup_server_message_get_method(message)},
      {"path", path},
      {"body_hex", hex(std::string_view(body->data ? body->data : "", static_cast<std::size_t>(body->length)))},
      {"headers", headers}};
  respond(message, 200, "application/json", answer.dump());
}

struct PatternStream {
  std::uint64_t size;
  std::uint64_t sent = 0;
};

void send_next_piece(SoupServerMessage* message, gpointer data) {
  auto& stream = *static_cast<PatternStream*>(data);
  SoupMessageBody* body = soup_server_message_get_response_body(message);
  if (stream.sent == stream.size) {
    soup_message_body_complete(body);
    return;
  }
  std::size_t start = stream.sent % kPatternSize;
  std::size_t piece = std::min<std::uint64_t>({stream.size - stream.sent, kPieceSize, kPatternSize - start});
  soup_message_body_append(body, SOUP_MEMORY_STATIC, pattern().data() + start, piece);
  stream.sent += piece;
}

}  // namespace

std::string hex(std::string_view bytes) {
  return weft::hex_string({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::uint8_t pattern_byte(std::uint64_t offset) { return pattern()[offset % kPatternSize]; }

const std::string& encoded_text() {
  static const std::string text = [] {
    std::string made;
    for (int line = 0; line < 2000; ++line)
      made += "line " + std::to_string(line) + " of a text that compresses well\n";
    return made;
  }();
  return text;
}

TestServer::TestServer(std::optional<Tls> tls)
    : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
  std::promise<void> ready;
  auto started = ready.get_future();
  thread_ = std::thread([this, tls, &ready] { run(tls, [&ready] { ready.set_value(); }); });
  started.get();
  if (port_ == 0) {
    thread_.join();
    throw std::runtime_error("test server did not start");
  }
}

TestServer::~TestServer() {
  g_main_loop_quit(loop_);
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void TestServer::run(std::optional<Tls> tls, std::function<void()> ready) {
  g_main_context_push_thread_default(context_);
  SoupServer* server = soup_server_new(nullptr, nullptr);
  bool listening = true;
  if (tls) {
    GTlsCertificate* certificate =
        g_tls_certificate_new_from_files(tls->certificate.c_str(), tls->key.c_str(), nullptr);
    listening = certificate != nullptr;
    if (certificate) {
      soup_server_set_tls_certificate(server, certificate);
      g_object_unref(certificate);
    }
    https_ = true;
  }
  soup_server_add_handler(server, nullptr, handle, this, nullptr);
  auto options =
      static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_IPV4_ONLY | (tls ? SOUP_SERVER_LISTEN_HTTPS : 0));
  if (listening && soup_server_listen_local(server, 0, options, nullptr)) {
    GSList* uris = soup_server_get_uris(server);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ready();
  if (port_ != 0) g_main_loop_run(loop_);
  soup_server_disconnect(server);
  g_object_unref(server);
  while (g_main_context_iteration(context_, FALSE)) {
  }
  g_main_context_pop_thread_default(context_);
}

void TestServer::route(std::string path, Handler handler) {
  std::lock_guard lock(routes_mutex_);
  routes_[std::move(path)] = std::move(handler);
}

std::string TestServer::url(std::string_view path) const {
  return (https_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + std::string(path);
}

void TestServer::handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable* query, gpointer self) {
  auto& server = *static_cast<TestServer*>(self);
  ++server.hits_;
  server.dispatch(message, path, query);
}

void TestServer::dispatch(SoupServerMessage* message, const std::string& path, GHashTable* query) {
  {
    std::lock_guard lock(routes_mutex_);
    if (auto found = routes_.find(path); found != routes_.end()) return found->second(message);
  }
  if (path.ends_with("/echo")) return echo(message, path);
  if (path == "/redirect") {
    soup_server_message_set_status(message, std::stoi(query_value(query, "status", "302")), nullptr);
    soup_message_headers_replace(soup_server_message_get_response_headers(message), "Location",
                                 query_value(query, "to").c_str());
    return;
  }
  if (path == "/chain") {
    int left = std::stoi(query_value(query, "n", "0"));
    if (left == 0) return echo(message, path);
    soup_server_message_set_redirect(message, 302, ("/chain?n=" + std::to_string(left - 1)).c_str());
    return;
  }
  if (path == "/encoded") {
    std::string coding = query_value(query, "coding");
    std::string body = coding == "gzip"      ? zlib_compress(encoded_text(), G_ZLIB_COMPRESSOR_FORMAT_GZIP)
                       : coding == "deflate" ? zlib_compress(encoded_text(), G_ZLIB_COMPRESSOR_FORMAT_ZLIB)
                                             : brotli_compress(encoded_text());
    soup_message_headers_replace(soup_server_message_get_response_headers(message), "Content-Encoding", coding.c_str());
    return respond(message, 200, "text/plain", body);
  }
  if (path == "/big") return stream_pattern(message, std::stoull(query_value(query, "bytes", "0")));
  if (path == "/slow") return stream_forever(message);
  if (path == "/hang") return soup_server_message_pause(message);
  if (path == "/late") return answer_late(message, std::stoi(query_value(query, "ms", "0")));
  respond(message, 404, "text/plain", "not found");
}

void TestServer::stream_pattern(SoupServerMessage* message, std::uint64_t size) {
  soup_server_message_set_status(message, 200, nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_set_content_type(headers, "application/octet-stream", nullptr);
  soup_message_headers_set_content_length(headers, static_cast<goffset>(size));
  soup_message_body_set_accumulate(soup_server_message_get_response_body(message), FALSE);
  auto* stream = new PatternStream{size};
  g_object_set_data_full(G_OBJECT(message), "pattern-stream", stream,
                         [](gpointer data) { delete static_cast<PatternStream*>(data); });
  g_signal_connect(message, "wrote-headers", G_CALLBACK(send_next_piece), stream);
  g_signal_connect(message, "wrote-chunk", G_CALLBACK(send_next_piece), stream);
  track_stream(message);
}

void TestServer::stream_forever(SoupServerMessage* message) {
  soup_server_message_set_status(message, 200, nullptr);
  soup_message_headers_set_encoding(soup_server_message_get_response_headers(message), SOUP_ENCODING_CHUNKED);
  SoupMessageBody* body = soup_server_message_get_response_body(message);
  soup_message_body_set_accumulate(body, FALSE);
  soup_message_body_append(body, SOUP_MEMORY_STATIC, "start", 5);
  track_stream(message);
}

void TestServer::answer_late(SoupServerMessage* message, int delay_ms) {
  soup_server_message_pause(message);
  GSource* timer = g_timeout_source_new(static_cast<guint>(delay_ms));
  g_source_set_callback(
      timer,
      [](gpointer data) {
        auto* late = static_cast<SoupServerMessage*>(data);
        respond(late, 200, "text/plain", "late");
        soup_server_message_unpause(late);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(message), g_object_unref);
  g_source_attach(timer, context_);
  g_source_unref(timer);
}

void TestServer::track_stream(SoupServerMessage* message) {
  ++open_streams_;
  g_signal_connect_swapped(message, "finished", G_CALLBACK(+[](std::atomic<int>* open) { --*open; }), &open_streams_);
}

}  // namespace test_http
