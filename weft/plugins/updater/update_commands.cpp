#include "updater/update_commands.hpp"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "http/http_client.hpp"
#include "http/test_network.hpp"
#include "updater/download.hpp"
#include "updater/feed.hpp"
#include "updater/package_install.hpp"
#include "updater/update_install.hpp"
#include "updater/version_floor.hpp"
#include "weft/app.hpp"
#include "weft/base_dirs.hpp"

namespace weft::updater {

namespace {

constexpr std::uint64_t kMaxFeedBytes = 1024 * 1024;
constexpr std::uint64_t kMaxPackageBytes = 512ull * 1024 * 1024;
// Progress events go out at most once per this many bytes, and at the start and the end.
constexpr std::uint64_t kProgressStep = 512 * 1024;
constexpr const char* kProgressEvent = "updater://progress";

// An update that `check` found, held for the page under a resource id until it closes it.
struct UpdateResource final : Resource {
  explicit UpdateResource(Update offered) : update(std::move(offered)) {}

  const Update update;
  std::mutex mutex;
  bool busy = false;                                 // a download or an installation is under way
  std::optional<std::vector<std::uint8_t>> package;  // downloaded and verified
  bool installed = false;
};

// What the commands share: the settings, the running program and the HTTP client of the updater.
class Updater {
 public:
  Updater(App& app, UpdaterSettings settings, Result<std::filesystem::path> executable, std::filesystem::path folder)
      : app_(app),
        settings_(std::move(settings)),
        running_(app.context().package_info.version),
        executable_(std::move(executable)),
        floor_(running_, std::move(folder)) {}

  App& app() { return app_; }
  const UpdaterSettings& settings() const { return settings_; }
  const SemVer& running() const { return running_; }
  // What an offer must exceed to be an update: also every version installed so far.
  const VersionFloor& floor() const { return floor_; }

  // The updater's own client, started at its first use.
  Result<http::HttpClient*> client();

  // Verifies the downloaded package again and installs it over the running program's executable.
  Result<void> install(UpdateResource& update);

 private:
  App& app_;
  UpdaterSettings settings_;
  SemVer running_;
  // Resolved at start: once an update has replaced it, /proc/self/exe names the deleted old file.
  Result<std::filesystem::path> executable_;
  VersionFloor floor_;
  std::mutex client_mutex_;
  std::unique_ptr<http::HttpClient> client_;
};

Result<http::HttpClient*> Updater::client() {
  std::lock_guard lock(client_mutex_);
  if (client_) return client_.get();
  const Result<std::string>& cache = app_.base_dirs().resolve(BaseDirectory::AppCache);
  if (!cache) return fail("the updater has no cache folder: " + cache.error().message);
  http::ClientOptions options;
  // The update server sets no cookies that matter; a jar of the updater's own keeps them apart from
  // the web client's.
  options.cookie_folder = std::filesystem::path(*cache) / "updater";
  options.user_agent = app_.config().product_name + "/" + running_.to_string();
#ifdef WEFT_TEST_SEAMS
  options.trusted_ca_file = http::test_network::trusted_ca_file();
#endif
  auto started = http::HttpClient::start(std::move(options));
  if (!started) return fail("the updater cannot start its HTTP client: " + started.error().message);
  client_ = std::move(*started);
  return client_.get();
}

Result<void> Updater::install(UpdateResource& update) {
  if (!executable_) return std::unexpected(executable_.error());
  auto installed = floor_.install_above(update.update.version, [&] {
    return install_update(update.update, settings_.public_key, running_, *update.package, *executable_);
  });
  if (!installed)
    return fail("update " + update.update.version.to_string() + " not installed: " + installed.error().message);
  return {};
}

// ---- the resource a command names ----

Result<std::shared_ptr<UpdateResource>> update_of(App& app, const Invocation& call) {
  auto rid = call.args.find("rid");
  if (rid == call.args.end() || !rid->is_number_unsigned() || rid->get<std::uint64_t>() > UINT32_MAX)
    return fail("\"rid\" must be the resource id that check answered");
  auto update = app.resource<UpdateResource>(call.owner(), rid->get<std::uint32_t>());
  if (!update) return fail("no update with resource id " + std::to_string(rid->get<std::uint32_t>()));
  return update;
}

// Marks the update busy for the caller; fails when another command works on it.
Result<void> claim(UpdateResource& update) {
  std::lock_guard lock(update.mutex);
  if (update.installed) return fail("update " + update.update.version.to_string() + " is already installed");
  if (update.busy)
    return fail("update " + update.update.version.to_string() + " is already being downloaded or installed");
  update.busy = true;
  return {};
}

void release(UpdateResource& update) {
  std::lock_guard lock(update.mutex);
  update.busy = false;
}

// Installs the downloaded package of an update that the caller claimed, then releases the update.
Result<void> install_and_release(Updater& updater, UpdateResource& update) {
  Result<void> done = update.package ? updater.install(update)
                                     : fail("update " + update.update.version.to_string() + " has not been downloaded");
  std::lock_guard lock(update.mutex);
  update.busy = false;
  if (done) {
    update.installed = true;
    update.package.reset();
  }
  return done;
}

// ---- check ----

Json describe(const Update& update, const SemVer& running, std::uint32_t rid) {
  return Json{{"rid", rid},
              {"version", update.version.to_string()},
              {"currentVersion", running.to_string()},
              {"notes", update.notes},
              {"date", update.pub_date.empty() ? Json(nullptr) : Json(update.pub_date)}};
}

// Tries the feed addresses in order; the first that answers a valid feed decides.
void check_endpoint(std::shared_ptr<Updater> updater, http::HttpClient* client, std::size_t index, std::string errors,
                    ResourceOwner owner, Reply reply) {
  const std::string& endpoint = updater->settings().endpoints[index];
  auto text = std::make_shared<std::string>();
  DownloadHandlers handlers;
  handlers.started = [](std::optional<std::uint64_t>) { return Result<void>(); };
  handlers.received = [text](std::span<const std::uint8_t> piece) {
    text->append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return Result<void>();
  };
  handlers.finished = [updater, client, index, errors = std::move(errors), text, owner = std::move(owner),
                       reply = std::move(reply)](Result<void> fetched) mutable {
    auto feed = fetched ? UpdateFeed::parse(*text) : std::unexpected(fetched.error());
    auto found = feed ? find_update(*feed, updater->floor().current()) : std::unexpected(feed.error());
    if (found) {
      if (!*found) return reply.ok(nullptr);
      auto resource = std::make_shared<UpdateResource>(std::move(**found));
      std::uint32_t rid = updater->app().add_resource(owner, resource);
      return reply.ok(describe(resource->update, updater->running(), rid));
    }
    errors += (errors.empty() ? "" : "; ") + found.error().message;
    if (index + 1 < updater->settings().endpoints.size())
      return check_endpoint(std::move(updater), client, index + 1, std::move(errors), std::move(owner),
                            std::move(reply));
    reply.error("update check failed: " + errors);
  };
  download(*client, endpoint, kMaxFeedBytes, std::move(handlers));
}

void check(std::shared_ptr<Updater> updater, Invocation call) {
  auto client = updater->client();
  if (!client) return call.reply.error(client.error().message);
  check_endpoint(std::move(updater), *client, 0, "", call.owner(), std::move(call.reply));
}

// ---- download and install ----

// Downloads the package while verifying it, and keeps it once the signature holds. The page hears
// the progress; the answer comes when the package is verified (and installed, with `then_install`).
void download_update(std::shared_ptr<Updater> updater, Invocation call, bool then_install) {
  auto found = update_of(updater->app(), call);
  if (!found) return call.reply.error(found.error().message);
  std::shared_ptr<UpdateResource> update = std::move(*found);
  std::uint32_t rid = call.args["rid"].get<std::uint32_t>();
  auto client = updater->client();
  if (!client) return call.reply.error(client.error().message);
  if (auto claimed = claim(*update); !claimed) return call.reply.error(claimed.error().message);

  auto refuse = [&](const std::string& why) {
    release(*update);
    call.reply.error("update " + update->update.version.to_string() + " refused: " + why);
  };
  if (auto above = updater->floor().admits(update->update.version); !above) return refuse(above.error().message);
  auto verifier = start_update_verification(update->update, updater->settings().public_key, updater->running());
  if (!verifier) return refuse(verifier.error().message);

  struct Progress {
    SignatureVerifier verifier;
    std::vector<std::uint8_t> bytes;
    std::optional<std::uint64_t> total;
    std::uint64_t reported = 0;
  };
  auto progress = std::make_shared<Progress>(Progress{std::move(*verifier), {}, std::nullopt, 0});
  auto report = [updater, progress, rid, webview = call.webview] {
    progress->reported = progress->bytes.size();
    updater->app().emit_to(webview, kProgressEvent,
                           Json{{"rid", rid},
                                {"downloaded", progress->bytes.size()},
                                {"total", progress->total ? Json(*progress->total) : Json(nullptr)}});
  };

  DownloadHandlers handlers;
  handlers.started = [progress, report](std::optional<std::uint64_t> total) {
    progress->total = total;
    if (total) progress->bytes.reserve(*total);
    report();
    return Result<void>();
  };
  handlers.received = [progress, report](std::span<const std::uint8_t> piece) {
    progress->verifier.update(piece);
    progress->bytes.insert(progress->bytes.end(), piece.begin(), piece.end());
    if (progress->bytes.size() - progress->reported >= kProgressStep) report();
    return Result<void>();
  };
  handlers.finished = [updater, update, progress, report, then_install,
                       reply = std::move(call.reply)](Result<void> fetched) mutable {
    auto verified = fetched ? progress->verifier.finish() : fetched;
    if (!verified) {
      release(*update);
      return reply.error("update " + update->update.version.to_string() + " refused: " + verified.error().message);
    }
    if (progress->bytes.size() != progress->reported) report();
    update->package = std::move(progress->bytes);
    if (!then_install) {
      release(*update);
      return reply.ok(nullptr);
    }
    // Installing here keeps the updater's own HTTP thread busy for a moment; no other work waits on it.
    if (auto done = install_and_release(*updater, *update); !done) return reply.error(done.error().message);
    reply.ok(nullptr);
  };
  download(**client, update->update.url, kMaxPackageBytes, std::move(handlers));
}

void install(const std::shared_ptr<Updater>& updater, Invocation call) {
  auto found = update_of(updater->app(), call);
  if (!found) return call.reply.error(found.error().message);
  UpdateResource& update = **found;
  if (auto claimed = claim(update); !claimed) return call.reply.error(claimed.error().message);
  if (auto done = install_and_release(*updater, update); !done) return call.reply.error(done.error().message);
  call.reply.ok(nullptr);
}

Result<std::filesystem::path> running_executable() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail("cannot find the running program: " + error.message());
  return path;
}

}  // namespace

void register_update_commands(App& app, UpdaterSettings settings) {
  const Result<std::string>& data = app.base_dirs().resolve(BaseDirectory::AppData);
  // Without a data folder the floor still holds for this run; it is then kept beside nothing.
  std::filesystem::path folder = data ? std::filesystem::path(*data) / "updater" : std::filesystem::path();
  Result<std::filesystem::path> executable = running_executable();
  // A killed installation's unpacked program (tens of MiB) goes at the next start, not only at the
  // next installation.
  if (executable) remove_stale_staging(*executable);
  auto updater = std::make_shared<Updater>(app, std::move(settings), std::move(executable), std::move(folder));
  app.register_command("updater", "check", RunOn::Worker,
                       [updater](App&, Invocation call) { check(updater, std::move(call)); });
  app.register_command("updater", "download", RunOn::Worker,
                       [updater](App&, Invocation call) { download_update(updater, std::move(call), false); });
  app.register_command("updater", "install", RunOn::Worker,
                       [updater](App&, Invocation call) { install(updater, std::move(call)); });
  app.register_command("updater", "download_and_install", RunOn::Worker,
                       [updater](App&, Invocation call) { download_update(updater, std::move(call), true); });
}

}  // namespace weft::updater
