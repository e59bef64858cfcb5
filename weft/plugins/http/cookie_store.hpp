#pragma once
// The HTTP client's cookie jar, kept in a file of the application's data folder so that a sign-in
// survives a restart. libsoup's jar applies the cookie rules (domain, path, Secure, HttpOnly,
// SameSite, expiry); this class loads it at start and writes it back after each change.
//
// The file ("cookies.json", mode 0600, in a folder made 0700) holds the cookies that have an expiry
// date; session cookies live in memory only. It is replaced whole through a temporary file, so a
// crash while saving leaves the previous jar.
#include <libsoup/soup.h>

#include <filesystem>
#include <memory>

#include "weft/glib_ptr.hpp"
#include "weft/result.hpp"

namespace weft::http {

class CookieStore {
 public:
  // Opens the jar saved in `folder`. A missing file gives an empty jar; a damaged one too, with a
  // warning, and it is replaced at the next save: losing the cookies beats losing the client. Saves
  // are scheduled on the calling thread's default main context, which must keep running.
  static Result<std::unique_ptr<CookieStore>> open(const std::filesystem::path& folder);

  CookieStore(const CookieStore&) = delete;
  CookieStore& operator=(const CookieStore&) = delete;
  // Writes a pending change before it goes.
  ~CookieStore();

  SoupCookieJar* jar() const { return jar_.get(); }

  // Writes the jar now if it changed since the last save.
  void save_pending();

 private:
  explicit CookieStore(std::filesystem::path file);
  void load();
  void schedule_save();
  static void on_changed(SoupCookieJar*, SoupCookie* old_cookie, SoupCookie* new_cookie, gpointer self);

  std::filesystem::path file_;
  GObjectPtr<SoupCookieJar> jar_;
  GMainContext* context_;
  GSource* save_source_ = nullptr;
};

}  // namespace weft::http
