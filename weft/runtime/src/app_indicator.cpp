#include "app_indicator.hpp"

#include <dlfcn.h>

#include <array>
#include <cstdlib>
#include <string>

namespace weft {

namespace {

constexpr std::array<const char*, 4> kLibraryNames = {
    "libayatana-appindicator3.so.1",
    "libappindicator3.so.1",
    "libayatana-appindicator3.so",
    "libappindicator3.so",
};

// The name dlopen is given. The test build can look in a folder of its own instead of the system's
// library path, so that a test sees the program on a machine without the library.
std::string library_path(const char* name) {
#ifdef WEFT_TEST_SEAMS
  if (const char* dir = std::getenv("WEFT_TEST_TRAY_LIBRARY_DIR")) return std::string(dir) + "/" + name;
#endif
  return name;
}

template <class Fn>
Result<void> bind(void* library, const char* symbol, Fn& fn) {
  fn = reinterpret_cast<Fn>(dlsym(library, symbol));
  if (!fn) return fail(std::string("undefined symbol: ") + symbol);
  return {};
}

Result<AppIndicatorApi> bind_all(void* library) {
  AppIndicatorApi api{};
  for (auto bound :
       {bind(library, "app_indicator_new", api.create), bind(library, "app_indicator_set_status", api.set_status),
        bind(library, "app_indicator_set_menu", api.set_menu),
        bind(library, "app_indicator_set_icon_full", api.set_icon_full),
        bind(library, "app_indicator_set_icon_theme_path", api.set_icon_theme_path),
        bind(library, "app_indicator_set_title", api.set_title)})
    if (!bound) return std::unexpected(bound.error());
  return api;
}

}  // namespace

Result<const AppIndicatorApi*> load_app_indicator() {
  static const AppIndicatorApi* loaded = nullptr;
  if (loaded) return loaded;
  std::string errors;
  for (const char* name : kLibraryNames) {
    void* library = dlopen(library_path(name).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* error = dlerror();
      errors += "\n" + std::string(error ? error : name);
      continue;
    }
    auto api = bind_all(library);
    if (!api) {
      // A library of another interface under one of the names: try the next.
      dlclose(library);
      errors += "\n" + library_path(name) + ": " + api.error().message;
      continue;
    }
    // The library stays loaded for the life of the process: its objects live that long.
    loaded = new AppIndicatorApi(*api);
    return loaded;
  }
  return fail("Failed to load ayatana-appindicator3 or appindicator3 dynamic library" + errors);
}

}  // namespace weft
