#pragma once
// A real HTTP(S) server on 127.0.0.1 for the client's tests: libsoup's server on a thread of its own.
//
// Built-in routes:
//   /echo, /<any path>/echo   200, JSON {method, path, body_hex, headers: {lower-case name: value}}
//   /redirect?to=U&status=S   S (default 302) with Location U
//   /chain?n=K                K redirects in a row, then /echo
//   /encoded?coding=C         a known text (see encoded_text) compressed with gzip, deflate or br
//   /big?bytes=N              N bytes of pattern_byte(), generated while they are sent
//   /slow                     headers and the text "start", then nothing until the client goes
//   /hang                     no answer at all
//   /late?ms=N                the text "late", N milliseconds after the request
#include <libsoup/soup.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace test_http {

// The byte at `offset` of every /big body.
std::uint8_t pattern_byte(std::uint64_t offset);
// Lower-case hexadecimal digits of the bytes, as /echo reports a request body.
std::string hex(std::string_view bytes);
// The text that /encoded compresses.
const std::string& encoded_text();

class TestServer {
 public:
  using Handler = std::function<void(SoupServerMessage*)>;
  struct Tls {
    std::filesystem::path certificate;
    std::filesystem::path key;
  };

  explicit TestServer(std::optional<Tls> tls = std::nullopt);
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;
  ~TestServer();

  // Adds or replaces the handler of one path; it runs on the server's thread.
  void route(std::string path, Handler handler);

  // "http(s)://127.0.0.1:<port>" followed by `path`.
  std::string url(std::string_view path) const;
  int port() const { return port_; }
  // Requests received so far, on any path.
  int hits() const { return hits_; }
  // Bodies of /big and /slow still being sent.
  int open_streams() const { return open_streams_; }

 private:
  void run(std::optional<Tls> tls, std::function<void()> ready);
  static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable* query, gpointer self);
  void dispatch(SoupServerMessage* message, const std::string& path, GHashTable* query);
  void stream_pattern(SoupServerMessage* message, std::uint64_t size);
  void stream_forever(SoupServerMessage* message);
  void answer_late(SoupServerMessage* message, int delay_ms);
  void track_stream(SoupServerMessage* message);

  GMainContext* context_;
  GMainLoop* loop_;
  bool https_ = false;
  int port_ = 0;
  std::atomic<int> hits_{0};
  std::atomic<int> open_streams_{0};
  std::mutex routes_mutex_;
  std::map<std::string, Handler> routes_;
  std::thread thread_;
};

}  // namespace test_http
