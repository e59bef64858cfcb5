#pragma once
// Reads one response body ahead of the page. The page asks for the body piece by piece across the
// bridge; while a piece travels, the pump keeps reading from the connection into a bounded buffer,
// so the transfer never waits on the page and each answer carries everything that arrived since
// the last one. The buffer holds at most `read_ahead` bytes plus one read, whatever the body's size.
//
// Safe to use from any thread. Callbacks run outside the pump's lock, on the thread that made the
// answer possible (the caller of take() or the reader's thread).
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "net/http_types.hpp"
#include "weft/result.hpp"

namespace weft::http {

// What one take() answers: bytes (never empty), or nothing at the end of the body.
using BodyPiece = std::optional<Bytes>;
using PieceCallback = std::move_only_function<void(Result<BodyPiece>)>;

class BodyPump : public std::enable_shared_from_this<BodyPump> {
 public:
  // Starts one read of the body that answers `done`; returns false when no read can start (the
  // client is closing), and then never calls `done`.
  using StartRead = std::function<bool(ReadCallback done)>;

  static std::shared_ptr<BodyPump> create(StartRead start_read, std::size_t read_ahead);

  // Answers the bytes buffered so far, or waits for the next ones. After the end or an error has
  // been answered the body is finished and every later take answers the end. One take at a time.
  void take(PieceCallback done);

  // Stops reading and drops the buffer; a take that waits answers the end.
  void close();

 private:
  BodyPump(StartRead start_read, std::size_t read_ahead);
  // Under the lock: whether another read should start now (and marks it started).
  bool claim_read();
  void start_read();
  void arrived(Result<BodyChunk> chunk);
  // Under the lock: the answer for a take from what is buffered, or nothing yet.
  std::optional<Result<BodyPiece>> answer_ready();

  StartRead start_read_;
  const std::size_t read_ahead_;
  std::mutex mutex_;
  std::deque<Bytes> buffered_;
  std::size_t buffered_bytes_ = 0;
  bool reading_ = false;
  bool ended_ = false;
  bool closed_ = false;
  std::optional<Error> failure_;
  PieceCallback waiting_;
};

}  // namespace weft::http
