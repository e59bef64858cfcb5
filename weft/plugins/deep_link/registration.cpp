#include "deep_link/registration.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "deep_link/desktop_entry.hpp"

namespace weft::plugins::deep_link {

namespace {

constexpr const char* kGroup = G_KEY_FILE_DESKTOP_GROUP;

// Registrations read and rewrite one file; calls from several workers take turns.
std::mutex registration_mutex;

std::string handler_id(const HandlerIdentity& program) { return program.identifier + "-handler.desktop"; }

std::string applications_dir() {
  g_autofree char* dir = g_build_filename(g_get_user_data_dir(), "applications", nullptr);
  return dir;
}

std::string handler_path(const HandlerIdentity& program) {
  g_autofree char* path = g_build_filename(applications_dir().c_str(), handler_id(program).c_str(), nullptr);
  return path;
}

// The MIME types that the handler entry lists now (none when it does not exist).
std::vector<std::string> listed_types(const std::string& path) {
  g_autoptr(GKeyFile) entry = g_key_file_new();
  if (!g_key_file_load_from_file(entry, path.c_str(), G_KEY_FILE_NONE, nullptr)) return {};
  gsize count = 0;
  g_auto(GStrv) types = g_key_file_get_string_list(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_MIME_TYPE, &count, nullptr);
  return types ? std::vector<std::string>(types, types + count) : std::vector<std::string>{};
}

Result<void> write_entry(const HandlerIdentity& program, const std::string& path,
                         const std::vector<std::string>& types) {
  g_autoptr(GError) error = nullptr;
  g_autofree char* executable = g_file_read_link("/proc/self/exe", &error);
  if (executable == nullptr) return fail(std::string("cannot find this program's executable: ") + error->message);
  if (g_mkdir_with_parents(applications_dir().c_str(), 0700) != 0)
    return fail("cannot create " + applications_dir() + ": " + g_strerror(errno));

  std::vector<const char*> type_list;
  for (const std::string& type : types) type_list.push_back(type.c_str());
  g_autoptr(GKeyFile) entry = g_key_file_new();
  g_key_file_set_string(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
  g_key_file_set_string(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_NAME, program.name.c_str());
  g_key_file_set_string(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC, (exec_argument(executable) + " %u").c_str());
  g_key_file_set_string(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_ICON, program.identifier.c_str());
  g_key_file_set_boolean(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
  g_key_file_set_boolean(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_NO_DISPLAY, TRUE);
  g_key_file_set_string_list(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_MIME_TYPE, type_list.data(), type_list.size());
  if (!g_key_file_save_to_file(entry, path.c_str(), &error))
    return fail("cannot write " + path + ": " + error->message);
  return {};
}

// Rebuilds the MIME cache of the folder, which tools that do not read the entries themselves (the
// xdg utilities) look handlers up in. Best effort: without desktop-file-utils the default-handler
// setting still names the entry.
void refresh_database() {
  const std::string dir = applications_dir();
  const char* argv[] = {"update-desktop-database", dir.c_str(), nullptr};
  g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
               GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
               nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The entry as GIO knows it. GIO notices new entries of a folder that it has read before through
// a file monitor, a few milliseconds after they are written.
GDesktopAppInfo* find_entry(const std::string& id) {
  constexpr int kTries = 100;
  constexpr gulong kPauseUs = 20'000;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (GDesktopAppInfo* entry = g_desktop_app_info_new(id.c_str())) return entry;
    g_usleep(kPauseUs);
  }
  return nullptr;
}

}  // namespace

Result<void> register_scheme(const HandlerIdentity& program, std::string_view scheme) {
  std::lock_guard lock(registration_mutex);
  const std::string path = handler_path(program);
  if (auto written = write_entry(program, path, with_scheme(listed_types(path), scheme)); !written) return written;
  refresh_database();
  g_autoptr(GDesktopAppInfo) handler = find_entry(handler_id(program));
  if (handler == nullptr) return fail("the desktop does not see the new entry " + path);
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_set_as_default_for_type(G_APP_INFO(handler), scheme_mime_type(scheme).c_str(), &error))
    return fail("cannot make this program the handler of " + std::string(scheme) + ": " + error->message);
  return {};
}

Result<void> unregister_scheme(const HandlerIdentity& program, std::string_view scheme) {
  std::lock_guard lock(registration_mutex);
  // Asked before the entry goes: the desktop stops seeing a default whose entry is missing.
  const bool default_is_ours = is_registered(program, scheme);
  const std::string path = handler_path(program);
  const std::vector<std::string> remaining = without_scheme(listed_types(path), scheme);
  if (remaining.empty()) {
    if (g_remove(path.c_str()) != 0 && errno != ENOENT) return fail("cannot remove " + path + ": " + g_strerror(errno));
  } else if (auto written = write_entry(program, path, remaining); !written) {
    return written;
  }
  refresh_database();
  if (default_is_ours) g_app_info_reset_type_associations(scheme_mime_type(scheme).c_str());
  return {};
}

bool is_registered(const HandlerIdentity& program, std::string_view scheme) {
  g_autoptr(GAppInfo) handler = g_app_info_get_default_for_type(scheme_mime_type(scheme).c_str(), FALSE);
  if (handler == nullptr || g_app_info_get_id(handler) == nullptr) return false;
  const std::string id = g_app_info_get_id(handler);
  if (id == program.identifier + ".desktop") return true;
  if (id != handler_id(program)) return false;
  // With no default set, GIO falls back to an entry that lists the type as it last read the entry,
  // which lags behind a rewrite by its file monitor's delay: our entry as written decides.
  const std::vector<std::string> listed = listed_types(handler_path(program));
  return std::ranges::find(listed, scheme_mime_type(scheme)) != listed.end();
}

}  // namespace weft::plugins::deep_link
