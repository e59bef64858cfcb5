#include "bridge_bytes.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "weft/test_seams.hpp"

namespace weft {

namespace {

// 128 bits from the kernel's random source, as 32 hex digits.
std::string random_token() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      std::perror("getrandom");
      std::abort();  // the kernel has no random source: no token can be made safely
    }
    filled += static_cast<std::size_t>(got);
  }
  std::string token;
  token.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    token += hex;
  }
  return token;
}

ByteStore::Refusal too_large(std::size_t bound, const char* what) {
  return {413, "the bytes are too large: at most " + std::to_string(bound) + " bytes " + what};
}

// One request body on its way into an upload, after the bytes that the upload holds.
struct Piece {
  GInputStream* body;  // null: an empty body
  std::vector<std::uint8_t> bytes;
  std::size_t limit;  // what the upload may hold in all
  bool announced;     // the limit is the upload's size, so it is set aside at once
  bool too_large = false;
  ~Piece() {
    if (body) g_object_unref(body);
  }
};

// Runs on a GIO worker thread: the body is read, and the upload grows, there, never on the main thread.
void read_piece_body(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* piece = static_cast<Piece*>(data);
  if (piece->announced) piece->bytes.reserve(piece->limit);
  std::uint8_t chunk[256 * 1024];
  std::size_t body_size = 0;
  while (piece->body != nullptr) {
    const gssize read = g_input_stream_read(piece->body, chunk, sizeof chunk, nullptr, nullptr);
    if (read <= 0) break;
    body_size += static_cast<std::size_t>(read);
    if (piece->bytes.size() + static_cast<std::size_t>(read) > piece->limit) {
      piece->too_large = true;
      piece->bytes = {};
      break;
    }
    piece->bytes.insert(piece->bytes.end(), chunk, chunk + read);
  }
  test_seams::note_upload_body(body_size);
  g_task_return_boolean(task, TRUE);
}

void refuse(GInputStream* body, const ByteStore::Done& done, ByteStore::Refusal refusal) {
  if (body) g_object_unref(body);
  done(std::unexpected(std::move(refusal)));
}

}  // namespace

ByteStore::ByteStore() {
  sweeper_ = g_timeout_add_seconds(
      kSweepSeconds,
      [](gpointer self) -> gboolean {
        static_cast<ByteStore*>(self)->sweep();
        return G_SOURCE_CONTINUE;
      },
      this);
}

ByteStore::~ByteStore() {
  if (sweeper_) g_source_remove(sweeper_);
}

std::string ByteStore::keep_answer(std::vector<std::uint8_t> bytes) {
  std::string token = random_token();
  const std::size_t size = bytes.size();
  kept_[token] = Kept{std::move(bytes), g_get_monotonic_time(), false, size};
  return token;
}

void ByteStore::start_upload(GInputStream* body, std::optional<std::size_t> size, Done done) {
  test_seams::TimedMainWork timed("bytes handed over");
  const std::size_t free = kMaxPendingUploadBytes - std::min(pending_upload_bytes_, kMaxPendingUploadBytes);
  // An upload that announces no size may take all the room there is while its body is read; the
  // room is set aside at once, so that uploads read at the same time share the bound.
  const std::size_t room = size.value_or(std::min(kMaxUploadBytes, free));
  if (room > kMaxUploadBytes) return refuse(body, done, too_large(kMaxUploadBytes, "in one call"));
  if (room > free) return refuse(body, done, too_large(kMaxPendingUploadBytes, "waiting for their calls in all"));
  std::string token = random_token();
  pending_upload_bytes_ += room;
  kept_[token] = Kept{{}, g_get_monotonic_time(), true, room};
  read_piece(token, body, !size, std::move(done));
}

void ByteStore::add_piece(const std::string& token, GInputStream* body, Done done) {
  test_seams::TimedMainWork timed("bytes handed over");
  auto it = kept_.find(token);
  if (it == kept_.end() || !it->second.upload || it->second.bytes.size() == it->second.size)
    return refuse(body, done, {404, "no upload is waiting for more bytes under this name"});
  if (it->second.receiving) return refuse(body, done, {409, "the piece before this one is still being read"});
  read_piece(token, body, false, std::move(done));
}

// `whole`: the body is the whole upload, whose room then shrinks to what it held.
void ByteStore::read_piece(const std::string& token, GInputStream* body, bool whole, Done done) {
  Kept& kept = kept_.at(token);
  kept.receiving = true;
  auto* piece = new Piece{body, std::move(kept.bytes), kept.size, !whole};
  struct Finish {
    ByteStore* store;
    std::string token;
    bool whole;
    Done done;
  };
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Finish> finish(static_cast<Finish*>(data));
        auto* piece = static_cast<Piece*>(g_task_get_task_data(G_TASK(result)));
        finish->store->piece_read(finish->token, std::move(piece->bytes), piece->too_large, finish->whole,
                                  finish->done);
      },
      new Finish{this, token, whole, std::move(done)});
  g_task_set_task_data(task, piece, [](gpointer data) { delete static_cast<Piece*>(data); });
  g_task_run_in_thread(task, read_piece_body);
  g_object_unref(task);
}

void ByteStore::piece_read(const std::string& token, std::vector<std::uint8_t> bytes, bool too_large_piece, bool whole,
                           const Done& done) {
  test_seams::TimedMainWork timed("bytes handed over, read");
  auto it = kept_.find(token);  // an upload is kept while a piece of it is read
  Kept& kept = it->second;
  if (too_large_piece) {
    const std::size_t size = kept.size;
    drop(it);
    if (!whole)
      return done(std::unexpected(Refusal{413, "the bytes are more than the " + std::to_string(size) + " announced"}));
    if (size == kMaxUploadBytes) return done(std::unexpected(too_large(kMaxUploadBytes, "in one call")));
    return done(std::unexpected(too_large(kMaxPendingUploadBytes, "waiting for their calls in all")));
  }
  if (whole) {
    pending_upload_bytes_ -= kept.size - bytes.size();
    kept.size = bytes.size();
  }
  kept.bytes = std::move(bytes);
  kept.receiving = false;
  kept.kept_at = g_get_monotonic_time();
  done(token);
}

std::optional<std::vector<std::uint8_t>> ByteStore::take(const std::string& token) {
  auto it = kept_.find(token);
  if (it == kept_.end() || it->second.receiving || it->second.bytes.size() != it->second.size) return std::nullopt;
  auto bytes = std::move(it->second.bytes);
  drop(it);
  return bytes;
}

void ByteStore::drop(std::unordered_map<std::string, Kept>::iterator it) {
  if (it->second.upload) pending_upload_bytes_ -= it->second.size;
  kept_.erase(it);
}

void ByteStore::sweep() {
  const std::int64_t now = g_get_monotonic_time();
  for (auto it = kept_.begin(); it != kept_.end();) {
    const auto next = std::next(it);
    if (!it->second.receiving && now - it->second.kept_at > kLifetimeUs) drop(it);
    it = next;
  }
}

}  // namespace weft
