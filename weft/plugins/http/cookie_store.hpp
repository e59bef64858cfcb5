#pragma once
// The HTTP client's cookie jar, kept in a file of the application's data folder so that a sign-in
// survives a restart. libsoup's jar applies the cookie rules (domain, path, Secure, HttpOnly,
// SameSite, expiry); this class bounds it, loads it at start and writes it back after changes.
//
// The file ("cookies.json", mode 0600, in a folder made 0700) holds the cookies that have an expiry
// date, oldest first; session cookies live in memory only. It is replaced whole through a temporary
// file of its own, so a crash while saving leaves the previous jar. Saves run on a thread of their
// own, a short while after a change, so that neither a burst of changes nor a slow disk holds up
// requests.
#include <libsoup/soup.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <unordered_set>

#include "http/cookie_ages.hpp"
#include "http/latest_job_worker.hpp"
#include "weft/glib_ptr.hpp"
#include "weft/result.hpp"

namespace weft::http {

// Limits of the jar, as browsers keep them: past them the oldest cookies go.
inline constexpr std::size_t kMaxCookiesPerDomain = 180;
inline constexpr std::size_t kMaxCookies = 3000;
// A larger file is not read but set aside as damaged. A full jar of the largest cookies that the
// jar takes (see cookie_checks.hpp) fits with room to spare: about 32 MiB with every character
// escaped that JSON escapes.
inline constexpr std::uintmax_t kMaxJarFileBytes = 48 * 1024 * 1024;

class CookieStore {
 public:
  // Opens the jar saved in `folder`, after removing temporaries that an interrupted save left. A
  // missing file gives an empty jar. A damaged or unreadable one too, with a warning: it is kept as
  // "cookies.json.damaged" (replacing an earlier one) so that it can be looked into, and the jar
  // starts afresh. Cookies of the file that the jar would not take from a server are dropped. Saves
  // are scheduled on the calling thread's default main context, which must keep running.
  static Result<std::unique_ptr<CookieStore>> open(const std::filesystem::path& folder);

  CookieStore(const CookieStore&) = delete;
  CookieStore& operator=(const CookieStore&) = delete;
  // Writes a pending change before it goes.
  ~CookieStore();

  SoupCookieJar* jar() const { return jar_.get(); }

  // Writes the jar now if it changed since the last save, and waits until it is on disk.
  void save_pending();

 private:
  CookieStore(std::filesystem::path file, std::unique_ptr<LatestJobWorker> writer);
  void load();
  void track(SoupCookie* old_cookie, SoupCookie* new_cookie);
  void drop_later(SoupCookie* cookie);
  void apply_drops();
  void schedule_save();
  void start_save();
  // Runs Step once when `source` fires; `slot` holds the source until then (or until disarm).
  template <void (CookieStore::*Step)()>
  void arm(GSource*& slot, GSource* source);
  static void disarm(GSource*& slot);
  static void on_changed(SoupCookieJar*, SoupCookie* old_cookie, SoupCookie* new_cookie, gpointer self);

  std::filesystem::path file_;
  GObjectPtr<SoupCookieJar> jar_;
  GMainContext* context_;
  GSource* save_timer_ = nullptr;
  GSource* drop_source_ = nullptr;
  // Cookies still in the jar that are to go: past the limits, or not storable.
  std::unordered_set<SoupCookie*> drops_;
  bool loading_ = false;
  bool changed_while_loading_ = false;
  CookieAges ages_{kMaxCookiesPerDomain, kMaxCookies};
  std::unique_ptr<LatestJobWorker> writer_;
};

}  // namespace weft::http
