#pragma once
// Bytes that pages hand over (uploads) or receive (binary answers), each named by a one-time token
// drawn from the system's random source. Main thread only, except where said.
#include <gio/gio.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "weft/result.hpp"

namespace weft {

class ByteStore {
 public:
  static constexpr std::size_t kMaxUploadBytes = std::size_t{128} << 20;  // one upload
  static constexpr std::size_t kMaxPendingUploadBytes = std::size_t{256} << 20;  // all not yet used
  static constexpr std::int64_t kLifetimeUs = 60 * G_USEC_PER_SEC;  // unused bytes are dropped after this
  static constexpr unsigned kSweepSeconds = 10;

  ByteStore();
  ~ByteStore();
  ByteStore(const ByteStore&) = delete;
  ByteStore& operator=(const ByteStore&) = delete;

  // A binary answer, named by the returned token.
  std::string keep_answer(std::vector<std::uint8_t> bytes);
  // Reads an upload's body off the main thread (taking the stream), then answers the token, or an
  // error when the body is larger than one upload or than what pending uploads may hold.
  void receive_upload(GInputStream* body, std::function<void(Result<std::string>)> done);
  // The bytes of a token, once.
  std::optional<std::vector<std::uint8_t>> take(const std::string& token);

 private:
  struct Kept {
    std::vector<std::uint8_t> bytes;
    std::int64_t kept_at;
    bool upload;
  };

  std::string keep(std::vector<std::uint8_t> bytes, bool upload);
  void sweep();

  std::unordered_map<std::string, Kept> kept_;
  std::size_t pending_upload_bytes_ = 0;
  guint sweeper_ = 0;
};

}  // namespace weft
