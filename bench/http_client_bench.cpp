// Download throughput of the HTTP client: a 100 MB body from a loopback server, read with the
// read_body loop the bridge uses, against curl fetching the same address in the same run.
//
// Counters: bytes_per_second (the throughput), mean_read_KB (bytes that one read_body answered on
// average), peak_rss_growth_MB (how far the process's peak
// resident memory rose above where it stood before the first download: a streamed body keeps it
// flat whatever the body's size).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "http/http_client.hpp"

namespace {

constexpr std::uint64_t kBodyBytes = 100'000'000;

// Answers every request on 127.0.0.1 with kBodyBytes, written from one 1 MiB buffer, then closes.
class LoopbackServer {
 public:
  LoopbackServer() : buffer_(1 << 20, 'x') {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
    ::listen(listener_, 16);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/body";
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~LoopbackServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    ::close(listener_);
  }
  const std::string& url() const { return url_; }

 private:
  void accept_loop() {
    std::vector<std::thread> connections;
    while (!stopping_) {
      int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) break;
      connections.emplace_back([this, connection] { serve(connection); });
    }
    for (auto& connection : connections) connection.join();
  }

  void serve(int connection) {
    std::string request;
    char piece[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t got = ::recv(connection, piece, sizeof piece, 0);
      if (got <= 0) return (void)::close(connection);
      request.append(piece, static_cast<std::size_t>(got));
    }
    std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(kBodyBytes) +
        "\r\nConnection: close\r\n\r\n";
    bool open = ::send(connection, head.data(), head.size(), MSG_NOSIGNAL) > 0;
    for (std::uint64_t left = kBodyBytes; open && left > 0;) {
      std::size_t piece_size = std::min<std::uint64_t>(left, buffer_.size());
      ssize_t sent = ::send(connection, buffer_.data(), piece_size, MSG_NOSIGNAL);
      open = sent > 0;
      if (open) left -= static_cast<std::uint64_t>(sent);
    }
    ::close(connection);
  }

  std::vector<char> buffer_;
  int listener_;
  std::string url_;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
};

LoopbackServer& server() {
  static LoopbackServer instance;
  return instance;
}

long status_kilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
  return 0;
}

struct Downloaded {
  std::uint64_t bytes = 0;
  std::uint64_t reads = 0;
};

Downloaded download(weft::http::HttpClient& client, std::size_t chunk_bytes) {
  weft::http::Request request;
  request.url = server().url();
  request.allow_address = [](std::string_view) { return true; };
  std::promise<weft::Result<weft::http::Response>> sent;
  client.send(client.create(std::move(request)).value(),
              [&](weft::Result<weft::http::Response> response) { sent.set_value(std::move(response)); });
  weft::http::BodyId body = sent.get_future().get().value().body;
  Downloaded downloaded;
  for (;;) {
    std::promise<weft::Result<weft::http::BodyChunk>> read;
    client.read_body(body, chunk_bytes,
                     [&](weft::Result<weft::http::BodyChunk> chunk) { read.set_value(std::move(chunk)); });
    weft::http::BodyChunk chunk = read.get_future().get().value();
    if (chunk.end) return downloaded;
    downloaded.bytes += chunk.bytes.size();
    ++downloaded.reads;
  }
}

void BM_HttpClientDownload(benchmark::State& state) {
  char folder_template[] = "/tmp/http-bench-XXXXXX";
  std::string folder = ::mkdtemp(folder_template);
  auto client =
      weft::http::HttpClient::start({.cookie_folder = folder, .user_agent = "bench", .trusted_ca_file = {}}).value();
  long rss_before = status_kilobytes("VmRSS:");
  std::uint64_t reads = 0;
  for (auto _ : state) {
    Downloaded downloaded = download(*client, static_cast<std::size_t>(state.range(0)));
    if (downloaded.bytes != kBodyBytes) state.SkipWithError("short body");
    reads += downloaded.reads;
  }
  state.counters["mean_read_KB"] =
      static_cast<double>(state.iterations() * kBodyBytes) / 1024.0 / static_cast<double>(reads);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodyBytes));
  state.counters["peak_rss_growth_MB"] = static_cast<double>(status_kilobytes("VmHWM:") - rss_before) / 1024.0;
  client.reset();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_HttpClientDownload)
    ->ArgName("chunk")
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CurlDownload(benchmark::State& state) {
  std::string command = "curl --silent --fail --output /dev/null '" + server().url() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed (is it installed?)");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodyBytes));
}
BENCHMARK(BM_CurlDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
