#include "http/cookie_store.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "http/cookie_checks.hpp"
#include "http/private_file.hpp"
#include "weft/json.hpp"

namespace weft::http {

namespace {

constexpr const char* kFileName = "cookies.json";
constexpr const char* kDamagedSuffix = ".damaged";
// Changes within this time are written together.
constexpr std::chrono::milliseconds kSaveDelay{250};

const char* same_site_name(SoupSameSitePolicy policy) {
  switch (policy) {
    case SOUP_SAME_SITE_POLICY_NONE:
      return "none";
    case SOUP_SAME_SITE_POLICY_LAX:
      return "lax";
    case SOUP_SAME_SITE_POLICY_STRICT:
      return "strict";
  }
  return "lax";
}

std::optional<SoupSameSitePolicy> same_site_policy(std::string_view name) {
  if (name == "none") return SOUP_SAME_SITE_POLICY_NONE;
  if (name == "lax") return SOUP_SAME_SITE_POLICY_LAX;
  if (name == "strict") return SOUP_SAME_SITE_POLICY_STRICT;
  return std::nullopt;
}

bool is_persistent(SoupCookie* cookie) { return cookie && soup_cookie_get_expires(cookie); }

bool has_expired(SoupCookie* cookie, std::int64_t now) {
  return g_date_time_to_unix(soup_cookie_get_expires(cookie)) <= now;
}

bool is_storable(SoupCookie* cookie) {
  return is_storable_cookie(soup_cookie_get_name(cookie), soup_cookie_get_value(cookie), soup_cookie_get_domain(cookie),
                            soup_cookie_get_path(cookie));
}

Json cookie_to_json(SoupCookie* cookie) {
  return Json{{"name", soup_cookie_get_name(cookie)},
              {"value", soup_cookie_get_value(cookie)},
              {"domain", soup_cookie_get_domain(cookie)},
              {"path", soup_cookie_get_path(cookie)},
              {"expires", g_date_time_to_unix(soup_cookie_get_expires(cookie))},
              {"secure", static_cast<bool>(soup_cookie_get_secure(cookie))},
              {"http_only", static_cast<bool>(soup_cookie_get_http_only(cookie))},
              {"same_site", same_site_name(soup_cookie_get_same_site_policy(cookie))}};
}

// A cookie of the file, or null when the entry is not one this class writes.
SoupCookie* cookie_from_json(const Json& entry) {
  auto text = [&](const char* key) -> const std::string* {
    auto found = entry.find(key);
    return found != entry.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
  };
  auto flag = [&](const char* key) -> std::optional<bool> {
    auto found = entry.find(key);
    if (found == entry.end() || !found->is_boolean()) return std::nullopt;
    return found->get<bool>();
  };
  if (!entry.is_object()) return nullptr;
  const std::string *name = text("name"), *value = text("value"), *domain = text("domain"), *path = text("path"),
                    *same_site = text("same_site");
  auto expires = entry.find("expires");
  auto secure = flag("secure"), http_only = flag("http_only");
  if (!name || !value || !domain || !path || !same_site || expires == entry.end() || !expires->is_number_integer() ||
      !secure || !http_only || !same_site_policy(*same_site) || !is_storable_cookie(*name, *value, *domain, *path))
    return nullptr;
  GDateTime* expiry = g_date_time_new_from_unix_utc(expires->get<std::int64_t>());
  if (!expiry) return nullptr;
  SoupCookie* cookie = soup_cookie_new(name->c_str(), value->c_str(), domain->c_str(), path->c_str(), -1);
  soup_cookie_set_expires(cookie, expiry);
  g_date_time_unref(expiry);
  soup_cookie_set_secure(cookie, *secure);
  soup_cookie_set_http_only(cookie, *http_only);
  soup_cookie_set_same_site_policy(cookie, *same_site_policy(*same_site));
  return cookie;
}

struct CookieFree {
  void operator()(SoupCookie* cookie) const { soup_cookie_free(cookie); }
};
using CookieCopies = std::vector<std::unique_ptr<SoupCookie, CookieFree>>;

std::string jar_to_text(const CookieCopies& cookies) {
  Json saved = Json::array();
  std::int64_t now = g_get_real_time() / G_USEC_PER_SEC;
  for (const auto& cookie : cookies)
    if (!has_expired(cookie.get(), now)) saved.push_back(cookie_to_json(cookie.get()));
  return Json{{"version", 1}, {"cookies", std::move(saved)}}.dump(1);
}

// Keeps a file that could not be loaded for a person to look into, in place of the one kept before.
void set_aside(const std::filesystem::path& file) {
  std::filesystem::path kept = file;
  kept += kDamagedSuffix;
  std::error_code error;
  std::filesystem::rename(file, kept, error);
  if (error) g_warning("cannot keep the damaged cookie jar as %s: %s", kept.c_str(), error.message().c_str());
}

}  // namespace

Result<std::unique_ptr<CookieStore>> CookieStore::open(const std::filesystem::path& folder) {
  if (auto made = make_private_folder(folder); !made) return std::unexpected(made.error());
  auto writer = LatestJobWorker::start("weft-cookies");
  if (!writer) return std::unexpected(writer.error());
  std::unique_ptr<CookieStore> store(new CookieStore(folder / kFileName, std::move(*writer)));
  remove_stale_temporaries(store->file_);
  g_signal_connect(store->jar(), "changed", G_CALLBACK(on_changed), store.get());
  store->load();
  return store;
}

CookieStore::CookieStore(std::filesystem::path file, std::unique_ptr<LatestJobWorker> writer)
    : file_(std::move(file)),
      jar_(soup_cookie_jar_new()),
      context_(g_main_context_ref_thread_default()),
      writer_(std::move(writer)) {}

CookieStore::~CookieStore() {
  save_pending();
  g_signal_handlers_disconnect_by_data(jar(), this);
  g_main_context_unref(context_);
}

void CookieStore::load() {
  auto content = read_file_if_present(file_, kMaxJarFileBytes);
  if (content && !*content) return;
  Json saved = content ? Json::parse(**content, nullptr, false) : Json();
  auto cookies = saved.is_object() ? saved.find("cookies") : saved.end();
  if (cookies == saved.end() || !cookies->is_array()) {
    g_warning("cookie jar %s not loaded (%s); it is kept as %s%s and the jar starts empty", file_.c_str(),
              content ? "damaged" : content.error().message.c_str(), file_.c_str(), kDamagedSuffix);
    set_aside(file_);
    return;
  }
  // Each cookie is added as the newest, so the file's order (oldest first) is kept, and the limits
  // drop the oldest of a file that exceeds them. The jar drops entries that have expired since.
  loading_ = true;
  std::size_t entries = cookies->size();
  for (const Json& entry : *cookies) {
    if (SoupCookie* cookie = cookie_from_json(entry)) {
      soup_cookie_jar_add_cookie(jar(), cookie);
      apply_drops();
    }
  }
  loading_ = false;
  // What was dropped leaves the file at the next save.
  if (ages_.size() != entries) schedule_save();
}

void CookieStore::on_changed(SoupCookieJar*, SoupCookie* old_cookie, SoupCookie* new_cookie, gpointer self) {
  static_cast<CookieStore*>(self)->track(old_cookie, new_cookie);
}

// Called by the jar after each change, with the cookies that left (`old_cookie`) and came
// (`new_cookie`). The jar holds its lock meanwhile, so cookies to remove are only noted here.
void CookieStore::track(SoupCookie* old_cookie, SoupCookie* new_cookie) {
  // Session cookies are not saved, so their changes alone need no write.
  bool save = is_persistent(old_cookie) || is_persistent(new_cookie);
  bool was_dropped = old_cookie && drops_.erase(old_cookie);
  if (!new_cookie) {
    ages_.removed(old_cookie);
  } else if (!is_storable(new_cookie)) {
    // One that could not be saved or sent back as it came; the one it replaced is gone already.
    ages_.removed(old_cookie);
    drop_later(new_cookie);
  } else if (old_cookie && !was_dropped) {
    ages_.replaced(old_cookie, new_cookie);
  } else {
    for (CookieAges::Id id : ages_.added(new_cookie, soup_cookie_get_domain(new_cookie))) {
      auto* oldest = static_cast<SoupCookie*>(const_cast<void*>(id));
      save = save || is_persistent(oldest);
      drop_later(oldest);
    }
  }
  if (save) schedule_save();
}

// Right after the jar's change: before anything else of this thread, such as the next request.
void CookieStore::drop_later(SoupCookie* cookie) {
  drops_.insert(cookie);
  if (drop_source_ || loading_) return;
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_HIGH);
  arm<&CookieStore::apply_drops>(drop_source_, source);
}

void CookieStore::apply_drops() {
  disarm(drop_source_);
  // Each removal reports back through track(), which finds the cookie no longer listed.
  for (SoupCookie* cookie : std::exchange(drops_, {})) soup_cookie_jar_delete_cookie(jar(), cookie);
}

void CookieStore::schedule_save() {
  if (loading_ || save_timer_) return;
  arm<&CookieStore::start_save>(save_timer_, g_timeout_source_new(static_cast<guint>(kSaveDelay.count())));
}

template <void (CookieStore::*Step)()>
void CookieStore::arm(GSource*& slot, GSource* source) {
  slot = source;
  g_source_set_callback(
      source,
      [](gpointer self) {
        (static_cast<CookieStore*>(self)->*Step)();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_source_attach(source, context_);
}

void CookieStore::disarm(GSource*& slot) {
  if (!slot) return;
  g_source_destroy(slot);
  g_source_unref(std::exchange(slot, nullptr));
}

// Copies the persistent cookies, oldest first, for the writer's thread; the copy is the only work
// done here, in time linear in the jar, which its limits keep small.
void CookieStore::start_save() {
  disarm(save_timer_);
  CookieCopies copies;
  for (CookieAges::Id id : ages_.oldest_first()) {
    auto* cookie = static_cast<SoupCookie*>(const_cast<void*>(id));
    if (is_persistent(cookie)) copies.emplace_back(soup_cookie_copy(cookie));
  }
  writer_->submit([file = file_, copies = std::move(copies)] {
    if (auto saved = replace_private_file(file, jar_to_text(copies)); !saved)
      g_warning("cookie jar not saved: %s", saved.error().message.c_str());
  });
}

void CookieStore::save_pending() {
  apply_drops();
  if (save_timer_) start_save();
  writer_->wait_idle();
}

}  // namespace weft::http
