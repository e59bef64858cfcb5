#include "fs/fs_plugin.hpp"

#include <mutex>

#include "call_args.hpp"
#include "fs/chosen_paths.hpp"
#include "fs/file_ops.hpp"
#include "fs/path_check.hpp"
#include "weft/app.hpp"
#include "weft/replace_file.hpp"
#include "weft/utf8.hpp"

namespace weft::plugins::fs {

namespace {

// An open file that a page holds; closed when the page closes the resource.
class FileHandle final : public Resource {
 public:
  explicit FileHandle(Fd fd) : fd_(std::move(fd)) {}
  Result<void> write(std::span<const std::uint8_t> data) {
    std::lock_guard lock(mutex_);
    return write_all(fd_.get(), data);
  }

 private:
  std::mutex mutex_;
  Fd fd_;
};

class Lines final : public Resource {
 public:
  explicit Lines(Fd fd) : reader_(std::move(fd)) {}
  Result<std::optional<std::string>> next() {
    std::lock_guard lock(mutex_);
    return reader_.next();
  }

 private:
  std::mutex mutex_;
  LineReader reader_;
};

Json as_array(const std::vector<Json>& values) { return Json(values); }

// The path a call names, as the page wrote it (for messages) and as the check admitted it.
struct CallPath {
  std::string asked;
  std::string path;
};

class FsPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "fs"; }

  Result<void> setup(App& app, const Json&) override {
    on_path(app, "exists", [](const CallPath& at, Invocation& call, App&) {
      auto found = exists(at.path);
      if (!found) return fails(call, "cannot check", at, found.error());
      call.reply.ok(*found);
    });
    on_path(app, "mkdir", [](const CallPath& at, Invocation& call, App&) {
      auto recursive = arg(call.args, "recursive", false);
      if (!recursive) return call.reply.error(recursive.error().message);
      auto mode = arg<std::uint32_t>(call.args, "mode", 0777);
      if (!mode) return call.reply.error(mode.error().message);
      auto made = make_directory(at.path, *recursive, static_cast<mode_t>(*mode & 07777));
      if (!made) return fails(call, "cannot create the folder", at, made.error());
      call.reply.ok();
    });
    on_path(app, "read_dir", [](const CallPath& at, Invocation& call, App&) {
      auto entries = read_dir(at.path);
      if (!entries) return fails(call, "cannot read the folder", at, entries.error());
      Json list = Json::array();
      for (const DirEntry& entry : *entries)
        list.push_back({{"name", entry.name},
                        {"isDirectory", entry.is_directory},
                        {"isFile", entry.is_file},
                        {"isSymlink", entry.is_symlink}});
      call.reply.ok(std::move(list));
    });
    on_path(app, "read_file", [](const CallPath& at, Invocation& call, App&) {
      auto content = read_file(at.path);
      if (!content) return fails(call, "cannot read", at, content.error());
      call.reply.bytes(std::move(*content));
    });
    on_path(app, "read_text_file", [](const CallPath& at, Invocation& call, App&) {
      auto content = read_file(at.path);
      if (!content) return fails(call, "cannot read", at, content.error());
      call.reply.ok(utf8_lossy(std::string_view(reinterpret_cast<const char*>(content->data()), content->size())));
    });
    on_path(app, "read_text_file_lines", [](const CallPath& at, Invocation& call, App& app) {
      auto fd = open_file(at.path, OpenOptions{.read = true});
      if (!fd) return fails(call, "cannot read", at, fd.error());
      call.reply.ok(app.add_resource(call.owner(), std::make_shared<Lines>(std::move(*fd))));
    });
    on_path(app, "open", [](const CallPath& at, Invocation& call, App& app) {
      auto options = OpenOptions::from_json(call.args.value("options", Json()));
      if (!options) return call.reply.error("cannot open \"" + at.asked + "\": " + options.error().message);
      auto fd = open_file(at.path, *options);
      if (!fd) return fails(call, "cannot open", at, fd.error());
      call.reply.ok(app.add_resource(call.owner(), std::make_shared<FileHandle>(std::move(*fd))));
    });
    on_path(app, "write_file", [](const CallPath& at, Invocation& call, App&) {
      const Json& data = call.args.value("data", Json());
      if (!data.is_binary()) return call.reply.error("write_file needs the data as bytes");
      const Json& options = call.args.value("options", Json::object());
      if (!options.is_object()) return call.reply.error("the write_file options are not an object");
      auto append = arg(options, "append", false);
      if (!append) return call.reply.error(append.error().message);
      auto create = arg(options, "create", true);
      if (!create) return call.reply.error(create.error().message);
      auto written = write_file_atomic(at.path, data.get_binary(), {.append = *append, .create = *create});
      if (!written) return fails(call, "cannot write", at, written.error());
      call.reply.ok();
    });

    app.register_command("fs", "write", RunOn::Worker, [](App& app, Invocation call) {
      auto handle = held<FileHandle>(app, call);
      if (!handle) return call.reply.error("write needs the rid of a file that open returned");
      const Json& data = call.args.value("data", Json());
      if (!data.is_binary()) return call.reply.error("write needs the data as bytes");
      if (auto ok = handle->write(data.get_binary()); !ok)
        return call.reply.error("cannot write: " + ok.error().message);
      call.reply.ok(data.get_binary().size());
    });
    app.register_command("fs", "read_text_file_lines_next", RunOn::Worker, [](App& app, Invocation call) {
      auto lines = held<Lines>(app, call);
      if (!lines) return call.reply.error("read_text_file_lines_next needs the rid that read_text_file_lines returned");
      auto line = lines->next();
      if (!line) return call.reply.error("cannot read the next line: " + line.error().message);
      call.reply.ok(*line ? Json(std::move(**line)) : Json());
    });
    return {};
  }

 private:
  using PathHandler = void (*)(const CallPath&, Invocation&, App&);

  // Registers a command that works on the file named by args.path, once the path check admits it.
  void on_path(App& app, const char* command, PathHandler handler) {
    app.register_command("fs", command, RunOn::Worker, [handler](App& app, Invocation call) {
      auto at = admitted_path(call, app.base_dirs());
      if (!at) return call.reply.error(at.error().message);
      handler(*at, call, app);
    });
  }

  static Result<CallPath> admitted_path(const Invocation& call, const BaseDirs& dirs) {
    const Json& path = call.args.value("path", Json());
    if (!path.is_string()) return fail(call.command + " needs a path");
    auto command_scope = PathScope::from_json(as_array(call.scope.allow), as_array(call.scope.deny), dirs);
    if (!command_scope) return std::unexpected(command_scope.error());
    auto catalogue_scope =
        PathScope::from_json(as_array(call.catalogue_scope.allow), as_array(call.catalogue_scope.deny), dirs);
    if (!catalogue_scope) return std::unexpected(catalogue_scope.error());
    CallPath at{path.get<std::string>(), {}};
    auto admitted = check_path(at.asked, chosen_paths(), *command_scope, *catalogue_scope);
    if (!admitted) return std::unexpected(admitted.error());
    at.path = std::move(*admitted);
    return at;
  }

  static void fails(Invocation& call, const char* what, const CallPath& at, const Error& why) {
    call.reply.error(std::string(what) + " \"" + at.asked + "\": " + why.message);
  }

  template <class T>
  static std::shared_ptr<T> held(App& app, const Invocation& call) {
    auto rid = arg<std::uint32_t>(call.args, "rid", 0);
    return rid && *rid != 0 ? app.resource<T>(call.owner(), *rid) : nullptr;
  }
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<FsPlugin>(); }

}  // namespace weft::plugins::fs
