#include "net/body_pump.hpp"

#include <utility>

namespace weft::http {

std::shared_ptr<BodyPump> BodyPump::create(StartRead start_read, std::size_t read_ahead) {
  return std::shared_ptr<BodyPump>(new BodyPump(std::move(start_read), read_ahead));
}

BodyPump::BodyPump(StartRead start_read, std::size_t read_ahead)
    : start_read_(std::move(start_read)), read_ahead_(read_ahead) {}

void BodyPump::take(PieceCallback done) {
  std::unique_lock lock(mutex_);
  if (waiting_) {
    lock.unlock();
    return done(fail("a read of this body is already in progress"));
  }
  std::optional<Result<BodyPiece>> answer = answer_ready();
  if (!answer) waiting_ = std::move(done);
  bool read = claim_read();
  lock.unlock();
  if (read) start_read();
  if (answer) done(std::move(*answer));
}

void BodyPump::close() {
  std::unique_lock lock(mutex_);
  closed_ = true;
  buffered_.clear();
  buffered_bytes_ = 0;
  PieceCallback done = std::move(waiting_);
  lock.unlock();
  if (done) done(BodyPiece{});
}

bool BodyPump::claim_read() {
  if (reading_ || ended_ || closed_ || failure_ || buffered_bytes_ >= read_ahead_) return false;
  reading_ = true;
  return true;
}

void BodyPump::start_read() {
  auto self = shared_from_this();
  if (!start_read_([self](Result<BodyChunk> chunk) { self->arrived(std::move(chunk)); }))
    arrived(fail("the HTTP client has stopped"));
}

void BodyPump::arrived(Result<BodyChunk> chunk) {
  std::unique_lock lock(mutex_);
  reading_ = false;
  if (closed_) return;
  if (!chunk)
    failure_ = std::move(chunk.error());
  else if (chunk->end)
    ended_ = true;
  else if (!chunk->bytes.empty()) {
    buffered_bytes_ += chunk->bytes.size();
    buffered_.push_back(std::move(chunk->bytes));
  }
  std::optional<Result<BodyPiece>> answer;
  PieceCallback done;
  if (waiting_ && (answer = answer_ready())) done = std::move(waiting_);
  bool read = claim_read();
  lock.unlock();
  // The next read goes out before the page gets this piece, so the connection keeps flowing.
  if (read) start_read();
  if (done) done(std::move(*answer));
}

std::optional<Result<BodyPiece>> BodyPump::answer_ready() {
  if (closed_) return BodyPiece{};
  if (!buffered_.empty()) {
    Bytes piece = std::move(buffered_.front());
    buffered_.pop_front();
    piece.reserve(buffered_bytes_);
    for (const Bytes& more : buffered_) piece.insert(piece.end(), more.begin(), more.end());
    buffered_.clear();
    buffered_bytes_ = 0;
    return BodyPiece{std::move(piece)};
  }
  if (failure_) {
    // Answered once; after it the body is finished.
    Error error = std::move(*failure_);
    failure_.reset();
    ended_ = true;
    return std::unexpected(std::move(error));
  }
  if (ended_) return BodyPiece{};
  return std::nullopt;
}

}  // namespace weft::http
