#include "test_support.hpp"

#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <stdexcept>

namespace test_http {

namespace {

using namespace std::chrono_literals;
using weft::http::BodyChunk;
using weft::http::Response;

template <class T>
T wait_for(std::future<T>& answer) {
  if (answer.wait_for(60s) != std::future_status::ready) throw std::runtime_error("the client did not answer");
  return answer.get();
}

void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

TempFolder::TempFolder() {
  char* made = g_dir_make_tmp("http-client-XXXXXX", nullptr);
  if (!made) throw std::runtime_error("no temporary folder");
  path_ = made;
  g_free(made);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

const TestCertificates& test_certificates() {
  static const TestCertificates* made = [] {
    auto* certificates = new TestCertificates;
    const auto& dir = certificates->folder.path();
    certificates->ca = dir / "ca.pem";
    certificates->server_certificate = dir / "server.pem";
    certificates->server_key = dir / "server.key";
    std::ofstream(dir / "server.ext") << "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n";
    std::string in = "cd '" + dir.string() + "' && ";
    run(in +
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem "
        "-days 2 -subj /CN=Test-CA");
    run(in +
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key "
        "-out server.csr -subj /CN=127.0.0.1");
    run(in +
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile server.ext");
    return certificates;
  }();
  return *made;
}

weft::http::Request request_for(std::string url, std::string method) {
  weft::http::Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.allow_address = [](std::string_view) { return true; };
  return request;
}

weft::Result<Response> send(weft::http::HttpClient& client, weft::http::RequestId id) {
  std::promise<weft::Result<Response>> promise;
  auto answer = promise.get_future();
  client.send(id, [&promise](weft::Result<Response> outcome) { promise.set_value(std::move(outcome)); });
  return wait_for(answer);
}

weft::Result<Response> fetch(weft::http::HttpClient& client, weft::http::Request request) {
  auto id = client.create(std::move(request));
  if (!id) return std::unexpected(id.error());
  return send(client, *id);
}

weft::Result<BodyChunk> read_chunk(weft::http::HttpClient& client, weft::http::BodyId body, std::size_t max_bytes) {
  std::promise<weft::Result<BodyChunk>> promise;
  auto answer = promise.get_future();
  client.read_body(body, max_bytes,
                   [&promise](weft::Result<BodyChunk> outcome) { promise.set_value(std::move(outcome)); });
  return wait_for(answer);
}

weft::Result<std::string> read_text(weft::http::HttpClient& client, weft::http::BodyId body) {
  std::string text;
  for (;;) {
    auto chunk = read_chunk(client, body);
    if (!chunk) return std::unexpected(chunk.error());
    if (chunk->end) return text;
    text.append(chunk->bytes.begin(), chunk->bytes.end());
  }
}

std::string fetch_text(weft::http::HttpClient& client, weft::http::Request request) {
  auto response = fetch(client, std::move(request));
  if (!response) return "failed: " + response.error().message;
  auto text = read_text(client, response->body);
  return text ? *text : "failed: " + text.error().message;
}

}  // namespace test_http
