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

std::string too_large(std::size_t bound, const char* what) {
  return "the bytes are too large: at most " + std::to_string(bound) + " bytes " + what;
}

struct Upload {
  GInputStream* body;
  std::size_t room;  // what this upload may hold
  std::vector<std::uint8_t> bytes;
  bool too_large = false;
  ~Upload() { g_object_unref(body); }
};

// Runs on a GIO worker thread: the body is read there, never on the main thread.
void read_upload(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* upload = static_cast<Upload*>(data);
  std::uint8_t chunk[256 * 1024];
  std::size_t body_size = 0;
  for (;;) {
    const gssize read = g_input_stream_read(upload->body, chunk, sizeof chunk, nullptr, nullptr);
    if (read <= 0) break;
    body_size += static_cast<std::size_t>(read);
    if (upload->bytes.size() + static_cast<std::size_t>(read) > upload->room) {
      upload->too_large = true;
      upload->bytes = {};
      break;
    }
    upload->bytes.insert(upload->bytes.end(), chunk, chunk + read);
  }
  test_seams::note_upload_body(body_size);
  g_task_return_boolean(task, TRUE);
}

}  // namespace

ByteStore::ByteStore() {
  sweeper_ = g_timeout_add_seconds(
      kSweepSeconds, [](gpointer self) -> gboolean {
        static_cast<ByteStore*>(self)->sweep();
        return G_SOURCE_CONTINUE;
      },
      this);
}

ByteStore::~ByteStore() {
  if (sweeper_) g_source_remove(sweeper_);
}

std::string ByteStore::keep(std::vector<std::uint8_t> bytes, bool upload) {
  std::string token = random_token();
  if (upload) pending_upload_bytes_ += bytes.size();
  kept_[token] = Kept{std::move(bytes), g_get_monotonic_time(), upload};
  return token;
}

std::string ByteStore::keep_answer(std::vector<std::uint8_t> bytes) { return keep(std::move(bytes), false); }

void ByteStore::receive_upload(GInputStream* body, std::function<void(Result<std::string>)> done) {
  test_seams::TimedMainWork timed("bytes handed over");
  if (body == nullptr) return done(keep({}, true));
  const std::size_t free = kMaxPendingUploadBytes - std::min(pending_upload_bytes_, kMaxPendingUploadBytes);
  // The room is set aside while the body is read, so that uploads read at once share the bound.
  auto* upload = new Upload{body, std::min(kMaxUploadBytes, free), {}};
  pending_upload_bytes_ += upload->room;
  struct Finish {
    ByteStore* store;
    std::function<void(Result<std::string>)> done;
  };
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        test_seams::TimedMainWork timed("bytes handed over, read");
        std::unique_ptr<Finish> finish(static_cast<Finish*>(data));
        auto* upload = static_cast<Upload*>(g_task_get_task_data(G_TASK(result)));
        finish->store->pending_upload_bytes_ -= upload->room;
        if (!upload->too_large) return finish->done(finish->store->keep(std::move(upload->bytes), true));
        if (upload->room == kMaxUploadBytes) return finish->done(fail(too_large(kMaxUploadBytes, "in one call")));
        finish->done(fail(too_large(kMaxPendingUploadBytes, "waiting for their calls in all")));
      },
      new Finish{this, std::move(done)});
  g_task_set_task_data(task, upload, [](gpointer data) { delete static_cast<Upload*>(data); });
  g_task_run_in_thread(task, read_upload);
  g_object_unref(task);
}

std::optional<std::vector<std::uint8_t>> ByteStore::take(const std::string& token) {
  auto it = kept_.find(token);
  if (it == kept_.end()) return std::nullopt;
  if (it->second.upload) pending_upload_bytes_ -= it->second.bytes.size();
  auto bytes = std::move(it->second.bytes);
  kept_.erase(it);
  return bytes;
}

void ByteStore::sweep() {
  const std::int64_t now = g_get_monotonic_time();
  std::erase_if(kept_, [&](const auto& entry) {
    const Kept& kept = entry.second;
    if (now - kept.kept_at <= kLifetimeUs) return false;
    if (kept.upload) pending_upload_bytes_ -= kept.bytes.size();
    return true;
  });
}

}  // namespace weft
