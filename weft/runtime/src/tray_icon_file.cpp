#include "tray_icon_file.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "weft/glib_ptr.hpp"
#include "weft/hex.hpp"
#include "weft/replace_file.hpp"
#include "weft/sha256.hpp"

namespace weft {

namespace {

std::unexpected<Error> os_error(const std::string& what, const std::filesystem::path& path) {
  return fail("tray icon: cannot " + what + " " + path.string() + ": " + std::strerror(errno));
}

// Why the icon could not be written into a folder. A refusal (a folder that is not this user's, an
// identifier that names no folder) stands; any other failure lets another folder serve.
struct FolderFailure {
  Error error;
  bool refused = false;
};
using FolderResult = std::expected<std::filesystem::path, FolderFailure>;

std::unexpected<FolderFailure> unusable(std::unexpected<Error> failure) {
  return std::unexpected(FolderFailure{std::move(failure.error()), false});
}

std::unexpected<FolderFailure> refused(std::string message) {
  return std::unexpected(FolderFailure{Error{std::move(message)}, true});
}

// The application's folder in `base`, created 0700. An existing one must be a real folder of this
// user; its mode is narrowed to 0700.
FolderResult private_folder(const std::filesystem::path& base, std::string_view identifier) {
  if (identifier.empty() || identifier.find('/') != std::string_view::npos || identifier == "." || identifier == "..")
    return refused("tray icon: the application identifier \"" + std::string(identifier) + "\" cannot name a folder");
  if (g_mkdir_with_parents(base.c_str(), 0700) != 0) return unusable(os_error("create", base));
  std::filesystem::path folder = base / std::string(identifier);
  if (mkdir(folder.c_str(), 0700) == 0) return folder;
  if (errno != EEXIST) return unusable(os_error("create", folder));
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0) return unusable(os_error("inspect", folder));
  if (!S_ISDIR(info.st_mode) || info.st_uid != getuid())
    return refused("tray icon: " + folder.string() + " is not a folder of this user");
  if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) return unusable(os_error("restrict", folder));
  return folder;
}

Result<std::string> encode_png(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || width > 1024 || height > 1024 || rgba.size() != std::size_t{width} * height * 4)
    return fail("tray icon: the pixels do not make a " + std::to_string(width) + " x " + std::to_string(height) +
                " RGBA image");
  const GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                              static_cast<int>(width), static_cast<int>(height),
                                                              static_cast<int>(width * 4), nullptr, nullptr));
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", &error, nullptr);
  const GErrorPtr error_owner(error);
  const GChars buffer_owner(buffer);
  if (!saved) return fail("tray icon: cannot encode the image: " + std::string(error->message));
  return std::string(buffer, size);
}

std::string short_hash(std::string_view bytes) {
  Sha256Digest digest = sha256({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return hex_string(std::span(digest).first(8));
}

FolderResult write_icon_into(const Result<std::string>& base, std::string_view identifier, std::string_view png) {
  if (!base) return unusable(fail("tray icon: " + base.error().message));
  auto folder = private_folder(*base, identifier);
  if (!folder) return folder;
  std::filesystem::path file = *folder / ("tray-icon-" + short_hash(png) + ".png");
  if (auto written = replace_file(file, png, 0600, hidden_temporaries_of(file.filename())); !written) {
    return unusable(fail("tray icon: cannot write " + file.string() + ": " + written.error().message));
  }
  return file;
}

}  // namespace

Result<std::filesystem::path> write_tray_icon_file(const BaseDirs& dirs, std::string_view identifier,
                                                   std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                   std::uint32_t height) {
  auto png = encode_png(rgba, width, height);
  if (!png) return std::unexpected(png.error());
  auto in_runtime = write_icon_into(dirs.resolve(BaseDirectory::Runtime), identifier, *png);
  if (in_runtime) return *in_runtime;
  if (in_runtime.error().refused) return std::unexpected(in_runtime.error().error);
  // After su or sudo -u the runtime folder is often still the first user's; the cache folder serves.
  auto in_cache = write_icon_into(dirs.resolve(BaseDirectory::Cache), identifier, *png);
  if (in_cache) return *in_cache;
  return fail(in_runtime.error().error.message + "; " + in_cache.error().error.message);
}

}  // namespace weft
