#include "updater/download.hpp"

#include <glib.h>

#include <charconv>
#include <chrono>
#include <memory>
#include <utility>

#include "updater/address.hpp"

namespace weft::updater {

namespace {

constexpr std::chrono::seconds kConnectTimeout{30};
constexpr std::uint32_t kMaxRedirections = 10;
constexpr std::size_t kPieceBytes = 256 * 1024;

struct Transfer {
  http::HttpClient& client;
  std::string url;
  std::uint64_t max_bytes;
  DownloadHandlers handlers;
  http::BodyId body = 0;
  std::uint64_t received = 0;
  // The length the body must have; none when it is not announced or announced for an encoded body.
  std::optional<std::uint64_t> expected;
};

const std::string* header(const http::Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (key.size() == name.size() && g_ascii_strncasecmp(key.data(), name.data(), name.size()) == 0) return &value;
  return nullptr;
}

std::optional<std::uint64_t> content_length(const http::Headers& headers) {
  const std::string* value = header(headers, "Content-Length");
  if (!value) return std::nullopt;
  std::uint64_t length = 0;
  auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), length);
  if (error != std::errc() || end != value->data() + value->size()) return std::nullopt;
  return length;
}

void finish(const std::shared_ptr<Transfer>& transfer, Result<void> outcome) {
  if (!outcome && transfer->body) transfer->client.cancel_body(std::exchange(transfer->body, 0));
  transfer->handlers.finished(std::move(outcome));
}

void read_next(std::shared_ptr<Transfer> transfer) {
  transfer->client.read_body(transfer->body, kPieceBytes, [transfer](Result<http::BodyChunk> chunk) {
    if (!chunk) {
      transfer->body = 0;
      return finish(transfer, fail("download of " + transfer->url + " failed: " + chunk.error().message));
    }
    if (chunk->end) {
      transfer->body = 0;
      if (transfer->expected && transfer->received != *transfer->expected)
        return finish(transfer,
                      fail("download of " + transfer->url + " is incomplete: " + std::to_string(transfer->received) +
                           " of " + std::to_string(*transfer->expected) + " bytes"));
      return finish(transfer, {});
    }
    transfer->received += chunk->bytes.size();
    if (transfer->received > transfer->max_bytes)
      return finish(transfer, fail("download of " + transfer->url + " exceeds " + std::to_string(transfer->max_bytes) +
                                   " bytes"));
    if (auto taken = transfer->handlers.received(chunk->bytes); !taken) return finish(transfer, std::move(taken));
    read_next(transfer);
  });
}

void on_response(const std::shared_ptr<Transfer>& transfer, Result<http::Response> response) {
  if (!response) return finish(transfer, fail("download of " + transfer->url + " failed: " + response.error().message));
  transfer->body = response->body;
  if (response->status != 200)
    return finish(transfer, fail("download of " + transfer->url + " failed: the server answered " +
                                 std::to_string(response->status) + " " + response->status_text));
  std::optional<std::uint64_t> total = content_length(response->headers);
  if (total && *total > transfer->max_bytes)
    return finish(transfer, fail("download of " + transfer->url + " is too large: " + std::to_string(*total) +
                                 " bytes (at most " + std::to_string(transfer->max_bytes) + ")"));
  // With a content encoding the announced length counts the encoded bytes, not the ones read here.
  const std::string* encoding = header(response->headers, "Content-Encoding");
  if (!encoding || *encoding == "identity") transfer->expected = total;
  if (auto accepted = transfer->handlers.started(total); !accepted) return finish(transfer, std::move(accepted));
  read_next(transfer);
}

}  // namespace

void download(http::HttpClient& client, const std::string& url, std::uint64_t max_bytes, DownloadHandlers handlers) {
  http::Request request;
  request.url = url;
  request.connect_timeout = kConnectTimeout;
  request.max_redirections = kMaxRedirections;
  request.allow_address = [](std::string_view address) { return check_download_address(address).has_value(); };
  auto transfer = std::make_shared<Transfer>(Transfer{client, url, max_bytes, std::move(handlers), 0, 0, std::nullopt});
  auto id = client.create(std::move(request));
  if (!id) return finish(transfer, fail("download of " + url + " refused: " + id.error().message));
  client.send(*id, [transfer](Result<http::Response> response) { on_response(transfer, std::move(response)); });
}

}  // namespace weft::updater
