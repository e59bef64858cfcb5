// The path command family: POSIX path text operations and the base directories of the application
// and the user (XDG folders for the application's identifier).
//
//   basename {path, ext?}   dirname {path}   extname {path}   is_absolute {path}   normalize {path}
//   join {paths: [...]}     resolve {paths: [...]}
//   resolve_directory {directory: "AppData" | "Download" | ..., path?: relative path inside it}
#include <array>
#include <memory>
#include <utility>

#include "app_impl.hpp"
#include "weft/path_ops.hpp"

namespace weft {

namespace {

// The names pages use for base directories.
constexpr std::array<std::pair<std::string_view, BaseDirectory>, base_directory_count> kDirectoryNames{{
    {"AppConfig", BaseDirectory::AppConfig},
    {"AppData", BaseDirectory::AppData},
    {"AppLocalData", BaseDirectory::AppLocalData},
    {"AppCache", BaseDirectory::AppCache},
    {"AppLog", BaseDirectory::AppLog},
    {"Audio", BaseDirectory::Audio},
    {"Cache", BaseDirectory::Cache},
    {"Config", BaseDirectory::Config},
    {"Data", BaseDirectory::Data},
    {"LocalData", BaseDirectory::LocalData},
    {"Desktop", BaseDirectory::Desktop},
    {"Document", BaseDirectory::Document},
    {"Download", BaseDirectory::Download},
    {"Executable", BaseDirectory::Executable},
    {"Font", BaseDirectory::Font},
    {"Home", BaseDirectory::Home},
    {"Log", BaseDirectory::Log},
    {"Picture", BaseDirectory::Picture},
    {"Public", BaseDirectory::Public},
    {"Resource", BaseDirectory::Resource},
    {"Runtime", BaseDirectory::Runtime},
    {"Temp", BaseDirectory::Temp},
    {"Template", BaseDirectory::Template},
    {"Video", BaseDirectory::Video},
}};

Result<BaseDirectory> directory_named(const Json& value) {
  if (value.is_string()) {
    for (const auto& [name, dir] : kDirectoryNames)
      if (value.get<std::string>() == name) return dir;
  }
  return fail("directory must be the name of a base directory (AppData, Download, Home, ...)");
}

Result<std::string> text_arg(const Json& args, const char* key) {
  auto found = args.find(key);
  if (found == args.end() || !found->is_string()) return fail(std::string(key) + " must be a text");
  return found->get<std::string>();
}

Result<std::vector<std::string>> texts_arg(const Json& args, const char* key) {
  auto found = args.find(key);
  if (found == args.end() || !found->is_array()) return fail(std::string(key) + " must be a list of texts");
  std::vector<std::string> texts;
  for (const Json& item : *found) {
    if (!item.is_string()) return fail(std::string(key) + " must be a list of texts");
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

void add(App& app, std::string command, std::function<Result<Json>(const Json& args)> run) {
  app.register_command("path", std::move(command), RunOn::Worker, [run](App&, Invocation call) {
    auto answer = run(call.args);
    if (!answer) return call.reply.error(answer.error().message);
    call.reply.ok(std::move(*answer));
  });
}

// Adapts a path operation's answer to a command's.
template <class T>
Result<Json> answer(Result<T> result) {
  if (!result) return std::unexpected(result.error());
  return Json(std::move(*result));
}

// A command over the text argument "path".
void add_on_path(App& app, std::string command, std::function<Result<Json>(const std::string&, const Json&)> run) {
  add(app, std::move(command), [run](const Json& args) -> Result<Json> {
    auto path = text_arg(args, "path");
    if (!path) return std::unexpected(path.error());
    return run(*path, args);
  });
}

}  // namespace

void register_path_family(App& app) {
  const BaseDirs* dirs = &app.base_dirs();

  add_on_path(app, "basename", [](const std::string& path, const Json& args) -> Result<Json> {
    std::string ext;
    if (args.contains("ext") && !args["ext"].is_null()) {
      auto given = text_arg(args, "ext");
      if (!given) return std::unexpected(given.error());
      ext = std::move(*given);
    }
    return answer(path::basename(path, ext));
  });
  add_on_path(app, "dirname", [](const std::string& path, const Json&) { return answer(path::dirname(path)); });
  add_on_path(app, "extname", [](const std::string& path, const Json&) { return answer(path::extname(path)); });
  add_on_path(app, "normalize", [](const std::string& path, const Json&) { return answer(path::normalize(path)); });
  add_on_path(app, "is_absolute",
              [](const std::string& path, const Json&) -> Result<Json> { return Json(path::is_absolute(path)); });
  add(app, "join", [](const Json& args) -> Result<Json> {
    auto paths = texts_arg(args, "paths");
    if (!paths) return std::unexpected(paths.error());
    return answer(path::join(*paths));
  });
  add(app, "resolve", [](const Json& args) -> Result<Json> {
    auto paths = texts_arg(args, "paths");
    if (!paths) return std::unexpected(paths.error());
    return answer(path::resolve(*paths));
  });
  add(app, "resolve_directory", [dirs](const Json& args) -> Result<Json> {
    auto dir = directory_named(args.value("directory", Json()));
    if (!dir) return std::unexpected(dir.error());
    std::string relative;
    if (args.contains("path") && !args["path"].is_null()) {
      auto given = text_arg(args, "path");
      if (!given) return std::unexpected(given.error());
      relative = std::move(*given);
    }
    return answer(path::resolve_directory(*dirs, *dir, relative));
  });
}

}  // namespace weft
