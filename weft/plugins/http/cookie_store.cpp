#include "http/cookie_store.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "http/private_file.hpp"
#include "weft/json.hpp"

namespace weft::http {

namespace {

constexpr const char* kFileName = "cookies.json";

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

// A cookie of the file, or null when the entry is not one this class wrote.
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
      !secure || !http_only || !same_site_policy(*same_site))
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

std::string jar_to_text(SoupCookieJar* jar) {
  Json cookies = Json::array();
  std::int64_t now = g_get_real_time() / G_USEC_PER_SEC;
  // libsoup lists the cookies newest first; the file keeps them oldest first, so that after a load
  // cookies of equal path length still go out in the order they were set.
  GSList* all = g_slist_reverse(soup_cookie_jar_all_cookies(jar));
  for (GSList* item = all; item; item = item->next) {
    auto* cookie = static_cast<SoupCookie*>(item->data);
    if (is_persistent(cookie) && !has_expired(cookie, now)) cookies.push_back(cookie_to_json(cookie));
  }
  g_slist_free_full(all, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  return Json{{"version", 1}, {"cookies", std::move(cookies)}}.dump(1);
}

}  // namespace

Result<std::unique_ptr<CookieStore>> CookieStore::open(const std::filesystem::path& folder) {
  if (auto made = make_private_folder(folder); !made) return std::unexpected(made.error());
  std::unique_ptr<CookieStore> store(new CookieStore(folder / kFileName));
  store->load();
  g_signal_connect(store->jar(), "changed", G_CALLBACK(on_changed), store.get());
  return store;
}

CookieStore::CookieStore(std::filesystem::path file)
    : file_(std::move(file)), jar_(soup_cookie_jar_new()), context_(g_main_context_ref_thread_default()) {}

CookieStore::~CookieStore() {
  g_signal_handlers_disconnect_by_data(jar(), this);
  save_pending();
  g_main_context_unref(context_);
}

void CookieStore::load() {
  auto content = read_file_if_present(file_);
  if (!content) {
    g_warning("cookie jar not loaded: %s", content.error().message.c_str());
    return;
  }
  if (!*content) return;
  Json saved = Json::parse(**content, nullptr, false);
  auto cookies = saved.is_object() ? saved.find("cookies") : saved.end();
  if (cookies == saved.end() || !cookies->is_array()) {
    g_warning("cookie jar %s is damaged; starting with no cookies", file_.c_str());
    return;
  }
  for (const Json& entry : *cookies) {
    // The jar drops entries that have expired since.
    if (SoupCookie* cookie = cookie_from_json(entry)) soup_cookie_jar_add_cookie(jar(), cookie);
  }
}

void CookieStore::on_changed(SoupCookieJar*, SoupCookie* old_cookie, SoupCookie* new_cookie, gpointer self) {
  // Session cookies are not saved, so their changes need no write.
  if (is_persistent(old_cookie) || is_persistent(new_cookie)) static_cast<CookieStore*>(self)->schedule_save();
}

// One write for all the changes of one main-loop turn (a response often sets several cookies).
void CookieStore::schedule_save() {
  if (save_source_) return;
  save_source_ = g_idle_source_new();
  g_source_set_callback(
      save_source_,
      [](gpointer self) {
        static_cast<CookieStore*>(self)->save_pending();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_source_attach(save_source_, context_);
}

void CookieStore::save_pending() {
  if (!save_source_) return;
  g_source_destroy(save_source_);
  g_source_unref(std::exchange(save_source_, nullptr));
  if (auto saved = replace_private_file(file_, jar_to_text(jar())); !saved)
    g_warning("cookie jar not saved: %s", saved.error().message.c_str());
}

}  // namespace weft::http
