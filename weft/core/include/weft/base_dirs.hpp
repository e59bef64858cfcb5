#pragma once
// Base directories of the application and the user on Linux, and the path variables ("$APPDATA",
// "$DOWNLOAD", ...) that name them in scope patterns.
//
// Everything is read once, from an environment snapshot, when BaseDirs is built: the XDG base
// directory variables, HOME, TMPDIR and the user-dirs.dirs file of the configuration folder. A
// folder that this machine does not define resolves to an error, never to a guess; only the
// defaults that the XDG specifications themselves give are filled in.
//
//   AppConfig     $XDG_CONFIG_HOME/<id>            Config     $XDG_CONFIG_HOME   (~/.config)
//   AppData       $XDG_DATA_HOME/<id>              Data       $XDG_DATA_HOME     (~/.local/share)
//   AppLocalData  $XDG_DATA_HOME/<id>              LocalData  $XDG_DATA_HOME
//   AppCache      $XDG_CACHE_HOME/<id>             Cache      $XDG_CACHE_HOME    (~/.cache)
//   AppLog        $XDG_STATE_HOME/<id>/logs        Log        $XDG_STATE_HOME    (~/.local/state)
//   Executable    $HOME/.local/bin                 Font       $XDG_DATA_HOME/fonts
//   Home          $HOME                            Temp       $TMPDIR, else /tmp
//   Runtime       $XDG_RUNTIME_DIR (no default)    Resource   folder of the running executable
//   Audio, Desktop, Document, Download, Picture, Public, Template, Video: the XDG_MUSIC_DIR,
//   XDG_DESKTOP_DIR, XDG_DOCUMENTS_DIR, XDG_DOWNLOAD_DIR, XDG_PICTURES_DIR, XDG_PUBLICSHARE_DIR,
//   XDG_TEMPLATES_DIR and XDG_VIDEOS_DIR entries of user-dirs.dirs (no default).
//
// Linux keeps no roaming data apart from local data, so AppLocalData equals AppData. Logs are
// state in the XDG sense, so the application's logs go below its state folder.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "weft/result.hpp"

namespace weft {

enum class BaseDirectory {
  AppConfig,
  AppData,
  AppLocalData,
  AppCache,
  AppLog,
  Audio,
  Cache,
  Config,
  Data,
  LocalData,
  Desktop,
  Document,
  Download,
  Executable,
  Font,
  Home,
  Log,
  Picture,
  Public,
  Resource,
  Runtime,
  Temp,
  Template,
  Video,
};
inline constexpr std::size_t base_directory_count = 24;

// The lower-case word of a directory as the permission catalogue spells it ("appdata", "exe").
std::string_view base_directory_word(BaseDirectory dir);
// Its path variable, with the dollar sign ("$APPDATA", "$EXE").
std::string_view path_variable(BaseDirectory dir);
std::optional<BaseDirectory> base_directory_from_word(std::string_view word);
// Takes the variable with its dollar sign ("$APPDATA").
std::optional<BaseDirectory> base_directory_from_variable(std::string_view variable);

// Splits a pattern that starts with a path variable into the directory and the rest, which is
// empty or starts with "/": "$APPDATA/*" gives (AppData, "/*"). Fails for any other text.
Result<std::pair<BaseDirectory, std::string_view>> split_path_variable(std::string_view pattern);

// Looks up one environment variable; null when it is not set.
using EnvLookup = std::function<const char*(const char*)>;

class BaseDirs {
 public:
  // identifier: the application identifier ("com.brenox.app"), the name of its own folders.
  // executable_path: the running program's absolute path; empty when unknown (Resource then fails).
  BaseDirs(std::string_view identifier, const EnvLookup& getenv, std::string_view executable_path);

  // The directories of this process: its real environment and /proc/self/exe.
  static BaseDirs for_current_process(std::string_view identifier);

  // The absolute, normalised folder, or why this machine has none. The answer lives in this object,
  // so a temporary one may not answer.
  const Result<std::string>& resolve(BaseDirectory dir) const&;
  const Result<std::string>& resolve(BaseDirectory dir) const&& = delete;

  // "$APPDATA/*" -> "/home/u/.local/share/com.brenox.app/*". An absolute pattern stays as it is;
  // a relative one, an unknown variable or a folder this machine lacks is an error.
  Result<std::string> expand_pattern(std::string_view pattern) const;

 private:
  std::array<Result<std::string>, base_directory_count> dirs_;
};

}  // namespace weft
