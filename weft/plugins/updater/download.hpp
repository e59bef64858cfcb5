#pragma once
// Downloads from the update server through the HTTP client: one GET whose body is handed over piece by
// piece, with the checks every updater download needs (https only, including redirects; status 200;
// a size limit; a body as long as announced).
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "http/http_client.hpp"
#include "weft/result.hpp"

namespace weft::updater {

struct DownloadHandlers {
  // Once the headers are in, with the announced length (none when the server announces none). An
  // error stops the download.
  std::move_only_function<Result<void>(std::optional<std::uint64_t> total)> started;
  // Each piece of the body, in order. An error stops the download.
  std::move_only_function<Result<void>(std::span<const std::uint8_t> piece)> received;
  // Exactly once: success after the whole body, or why the download failed or was stopped.
  std::move_only_function<void(Result<void>)> finished;
};

// Starts the download and returns at once. The handlers run on the client's thread (`finished` may
// run on the calling thread when the request is refused before it is queued).
void download(http::HttpClient& client, const std::string& url, std::uint64_t max_bytes, DownloadHandlers handlers);

}  // namespace weft::updater
