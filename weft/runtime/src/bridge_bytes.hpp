#pragma once
// Bytes that pages hand over (uploads) or receive (binary answers), each named by a one-time token
// drawn from the system's random source. Main thread only, except where said.
#include <gio/gio.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "weft/result.hpp"

namespace weft {

class ByteStore {
 public:
  static constexpr std::size_t kMaxUploadBytes = std::size_t{128} << 20;         // one upload
  static constexpr std::size_t kMaxPendingUploadBytes = std::size_t{256} << 20;  // all not yet used
  static constexpr std::int64_t kLifetimeUs = 60 * G_USEC_PER_SEC;               // unused bytes are dropped after this
  static constexpr unsigned kSweepSeconds = 10;

  ByteStore();
  ~ByteStore();
  ByteStore(const ByteStore&) = delete;
  ByteStore& operator=(const ByteStore&) = delete;

  // Why a request that carries bytes is refused: an HTTP status and a text for the page.
  struct Refusal {
    int status;
    std::string message;
  };
  // The upload's token, or why its request was refused.
  using Received = std::expected<std::string, Refusal>;
  using Done = std::function<void(Received)>;

  // A binary answer, named by the returned token.
  std::string keep_answer(std::vector<std::uint8_t> bytes);
  // Starts an upload with the body of its first request, read off the main thread (taking the
  // stream). `size` is the total that the upload announces, to come in this body and the pieces
  // added after it; without it, the body is the whole upload. Refused when the upload is larger than
  // one upload or than what pending uploads may still hold.
  void start_upload(GInputStream* body, std::optional<std::size_t> size, Done done);
  // Adds the body of a later request to the upload that `token` names, after what it holds, read off
  // the main thread (taking the stream). One piece at a time.
  void add_piece(const std::string& token, GInputStream* body, Done done);
  // The bytes of a token, once: an answer's, or an upload's that has all its bytes.
  std::optional<std::vector<std::uint8_t>> take(const std::string& token);

 private:
  struct Kept {
    std::vector<std::uint8_t> bytes;  // away on a worker while a piece is read
    std::int64_t kept_at;
    bool upload;
    std::size_t size;  // an upload's announced total, set aside from what pending uploads may hold
    bool receiving = false;
  };

  void read_piece(const std::string& token, GInputStream* body, bool whole, Done done);
  void piece_read(const std::string& token, std::vector<std::uint8_t> bytes, bool too_large, bool whole,
                  const Done& done);
  void drop(std::unordered_map<std::string, Kept>::iterator it);
  void sweep();

  std::unordered_map<std::string, Kept> kept_;
  std::size_t pending_upload_bytes_ = 0;
  guint sweeper_ = 0;
};

}  // namespace weft
