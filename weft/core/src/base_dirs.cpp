#include "weft/base_dirs.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "weft/path_ops.hpp"
#include "weft/user_dirs.hpp"

namespace weft {

namespace {

struct DirectoryNames {
  std::string_view word;
  std::string_view variable;
};

// In the order of BaseDirectory.
constexpr std::array<DirectoryNames, base_directory_count> directory_names{{
    {"appconfig", "$APPCONFIG"}, {"appdata", "$APPDATA"},   {"applocaldata", "$APPLOCALDATA"},
    {"appcache", "$APPCACHE"},   {"applog", "$APPLOG"},     {"audio", "$AUDIO"},
    {"cache", "$CACHE"},         {"config", "$CONFIG"},     {"data", "$DATA"},
    {"localdata", "$LOCALDATA"}, {"desktop", "$DESKTOP"},   {"document", "$DOCUMENT"},
    {"download", "$DOWNLOAD"},   {"exe", "$EXE"},           {"font", "$FONT"},
    {"home", "$HOME"},           {"log", "$LOG"},           {"picture", "$PICTURE"},
    {"public", "$PUBLIC"},       {"resource", "$RESOURCE"}, {"runtime", "$RUNTIME"},
    {"temp", "$TEMP"},           {"template", "$TEMPLATE"}, {"video", "$VIDEO"},
}};

constexpr std::size_t index_of(BaseDirectory dir) { return static_cast<std::size_t>(dir); }

template <class Field>
std::optional<BaseDirectory> find_by(Field field, std::string_view text) {
  for (std::size_t i = 0; i < directory_names.size(); ++i) {
    if (directory_names[i].*field == text) return static_cast<BaseDirectory>(i);
  }
  return std::nullopt;
}

Result<std::string> below(const Result<std::string>& base, std::string_view relative) {
  if (!base) return std::unexpected(base.error());
  return *path::normalize(*base + "/" + std::string(relative));
}

std::optional<std::string> read_text_file(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

// The application's own folders take the identifier as a single folder name.
Result<void> check_identifier(std::string_view identifier) {
  if (identifier.empty() || identifier == "." || identifier == ".." ||
      identifier.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
    return fail("\"" + std::string(identifier) + "\" cannot name the application's folders");
  }
  return {};
}

// The user-dirs.dirs entry of each user folder.
struct UserFolder {
  BaseDirectory dir;
  std::string_view entry;
};
constexpr std::array<UserFolder, 8> user_folders{{
    {BaseDirectory::Audio, "MUSIC"},
    {BaseDirectory::Desktop, "DESKTOP"},
    {BaseDirectory::Document, "DOCUMENTS"},
    {BaseDirectory::Download, "DOWNLOAD"},
    {BaseDirectory::Picture, "PICTURES"},
    {BaseDirectory::Public, "PUBLICSHARE"},
    {BaseDirectory::Template, "TEMPLATES"},
    {BaseDirectory::Video, "VIDEOS"},
}};

}  // namespace

std::string_view base_directory_word(BaseDirectory dir) { return directory_names[index_of(dir)].word; }

std::string_view path_variable(BaseDirectory dir) { return directory_names[index_of(dir)].variable; }

std::optional<BaseDirectory> base_directory_from_word(std::string_view word) {
  return find_by(&DirectoryNames::word, word);
}

std::optional<BaseDirectory> base_directory_from_variable(std::string_view variable) {
  return find_by(&DirectoryNames::variable, variable);
}

Result<std::pair<BaseDirectory, std::string_view>> split_path_variable(std::string_view pattern) {
  if (!pattern.starts_with('$')) {
    return fail("\"" + std::string(pattern) + "\" does not start with a path variable");
  }
  std::size_t end = 1;
  while (end < pattern.size() && pattern[end] >= 'A' && pattern[end] <= 'Z') ++end;
  std::string_view variable = pattern.substr(0, end), rest = pattern.substr(end);
  std::optional<BaseDirectory> dir = base_directory_from_variable(variable);
  if (!dir) return fail("unknown path variable \"" + std::string(variable) + "\"");
  if (!rest.empty() && !rest.starts_with('/')) {
    return fail("path variable " + std::string(variable) + " must be followed by \"/\" in \"" + std::string(pattern) +
                "\"");
  }
  return std::pair{*dir, rest};
}

BaseDirs::BaseDirs(std::string_view identifier, const EnvLookup& getenv, std::string_view executable_path) {
  // XDG ignores unset, empty and relative values alike.
  auto absolute_env = [&](const char* name) -> std::optional<std::string> {
    const char* value = getenv(name);
    if (value == nullptr || !path::is_absolute(value)) return std::nullopt;
    return *path::normalize(value);
  };
  auto set = [&](BaseDirectory dir, Result<std::string> folder) { dirs_[index_of(dir)] = std::move(folder); };

  Result<std::string> home = fail("HOME is not set to an absolute path");
  if (auto value = absolute_env("HOME")) home = *value;
  auto xdg_home = [&](const char* name, std::string_view default_below_home) {
    if (auto value = absolute_env(name)) return Result<std::string>(*value);
    if (!home) return Result<std::string>(fail(std::string(name) + " is not set and " + home.error().message));
    return below(home, default_below_home);
  };
  const Result<std::string> config = xdg_home("XDG_CONFIG_HOME", ".config");
  const Result<std::string> data = xdg_home("XDG_DATA_HOME", ".local/share");
  const Result<std::string> cache = xdg_home("XDG_CACHE_HOME", ".cache");
  const Result<std::string> state = xdg_home("XDG_STATE_HOME", ".local/state");

  set(BaseDirectory::Home, home);
  set(BaseDirectory::Config, config);
  set(BaseDirectory::Data, data);
  set(BaseDirectory::LocalData, data);
  set(BaseDirectory::Cache, cache);
  set(BaseDirectory::Log, state);
  set(BaseDirectory::Font, below(data, "fonts"));
  set(BaseDirectory::Executable, below(home, ".local/bin"));

  auto app_folder = [&](const Result<std::string>& base, std::string_view inner) {
    if (auto valid = check_identifier(identifier); !valid) {
      return Result<std::string>(std::unexpected(valid.error()));
    }
    return below(base, std::string(identifier) + std::string(inner));
  };
  set(BaseDirectory::AppConfig, app_folder(config, ""));
  set(BaseDirectory::AppData, app_folder(data, ""));
  set(BaseDirectory::AppLocalData, app_folder(data, ""));
  set(BaseDirectory::AppCache, app_folder(cache, ""));
  set(BaseDirectory::AppLog, app_folder(state, "/logs"));

  if (auto runtime = absolute_env("XDG_RUNTIME_DIR")) {
    set(BaseDirectory::Runtime, *runtime);
  } else {
    set(BaseDirectory::Runtime, fail("XDG_RUNTIME_DIR is not set to an absolute path"));
  }
  set(BaseDirectory::Temp, absolute_env("TMPDIR").value_or("/tmp"));

  if (path::is_absolute(executable_path)) {
    set(BaseDirectory::Resource, path::dirname(*path::normalize(executable_path)));
  } else {
    set(BaseDirectory::Resource, fail("the path of the running program is unknown"));
  }

  const std::string dirs_file = config ? *config + "/user-dirs.dirs" : "user-dirs.dirs";
  const std::optional<std::string> dirs_text = config ? read_text_file(dirs_file) : std::nullopt;
  const auto user_dirs = parse_user_dirs(dirs_text.value_or(""), home.value_or(""));
  for (const UserFolder& folder : user_folders) {
    if (auto found = user_dirs.find(folder.entry); found != user_dirs.end()) {
      set(folder.dir, found->second);
    } else {
      set(folder.dir,
          fail("the " + std::string(base_directory_word(folder.dir)) + " folder is not configured: " +
               (dirs_text ? "no XDG_" + std::string(folder.entry) + "_DIR entry in " : std::string("cannot read ")) +
               dirs_file));
    }
  }
}

BaseDirs BaseDirs::for_current_process(std::string_view identifier) {
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return BaseDirs(
      identifier, [](const char* name) { return std::getenv(name); }, error ? std::string() : executable.native());
}

const Result<std::string>& BaseDirs::resolve(BaseDirectory dir) const& { return dirs_[index_of(dir)]; }

Result<std::string> BaseDirs::expand_pattern(std::string_view pattern) const {
  if (!pattern.starts_with('$')) {
    if (path::is_absolute(pattern)) return std::string(pattern);
    return fail("scope pattern \"" + std::string(pattern) + "\" is neither absolute nor starts with a path variable");
  }
  auto split = split_path_variable(pattern);
  if (!split) return std::unexpected(split.error());
  const Result<std::string>& folder = resolve(split->first);
  if (!folder || split->second.empty()) return folder;
  // Only the root ends in "/"; do not double it.
  return (*folder == "/" ? std::string() : *folder) + std::string(split->second);
}

}  // namespace weft
