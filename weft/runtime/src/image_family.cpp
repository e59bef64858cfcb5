// The image command family: pictures that pages hand over (straight RGBA pixels, PNG or JPEG bytes,
// or a file of the application's own data and cache folders), held as resources.
//
//   new {rgba: bytes, width, height} -> rid      from_bytes {bytes} -> rid      from_path {path} -> rid
//   rgba {rid} -> bytes (straight RGBA, rows top to bottom)      size {rid} -> {width, height}
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app_impl.hpp"
#include "weft/base_dirs.hpp"
#include "weft/glib_ptr.hpp"
#include "weft/image_header.hpp"

namespace weft {

namespace {

// Files larger than this are not read: no PNG or JPEG of an allowed size needs more.
constexpr std::uint64_t kMaxImageFileBytes = 64 * 1024 * 1024;

// A picture held as a resource: width and height in pixels and straight RGBA bytes, four a pixel,
// rows top to bottom with no padding, only read after construction.
class Image : public Resource {
 public:
  Image(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba)
      : width_(width), height_(height), rgba_(std::move(rgba)) {}
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  const std::vector<std::uint8_t>& rgba() const { return rgba_; }

 private:
  std::uint32_t width_, height_;
  std::vector<std::uint8_t> rgba_;
};

// The header is read first, so the size bound is checked before any pixel is decoded, and the
// loader is made for the format the header names, so bytes that start as PNG are decoded only as
// PNG.
Result<std::shared_ptr<Image>> decode(const std::vector<std::uint8_t>& bytes) {
  const auto header = read_image_header(bytes);
  if (!header) return fail("the image bytes are neither PNG nor JPEG");
  if (!image_size_allowed(header->width, header->height))
    return fail("the image is too large (" + std::to_string(header->width) + " x " + std::to_string(header->height) +
                " pixels)");
  GError* error = nullptr;
  const GObjectPtr<GdkPixbufLoader> loader(
      gdk_pixbuf_loader_new_with_type(header->format == ImageFormat::Png ? "png" : "jpeg", &error));
  if (loader) {
    // When write fails the loader is still closed, with no error pointer, so the error that write
    // set is the one reported.
    if (gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &error))
      gdk_pixbuf_loader_close(loader.get(), &error);
    else
      gdk_pixbuf_loader_close(loader.get(), nullptr);
  }
  // Frees the error on every path below, whether or not one was set.
  const GErrorPtr error_owner(error);
  // The pixbuf belongs to the loader and takes no reference here; it is used only while the loader
  // lives.
  GdkPixbuf* pixbuf = loader && !error ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  if (!pixbuf)
    return fail("cannot decode the image: " + std::string(error ? error->message : "no picture in the bytes"));
  // Straight RGBA, 8 bits a channel, whatever the decoder gave (GdkPixbuf alpha is not premultiplied).
  const GObjectPtr<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
  const auto width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(rgba.get()));
  const auto height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(rgba.get()));
  // Rows may be padded past width * 4 bytes, so each row is copied on its own into a tight buffer:
  // width 3 copies 12 bytes of each row whether the stride is 12 or 16.
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
  std::vector<std::uint8_t> out(std::size_t{width} * height * 4);
  for (std::uint32_t row = 0; row < height; ++row)
    std::copy_n(pixels + std::size_t(row) * stride, std::size_t{width} * 4, out.begin() + std::size_t(row) * width * 4);
  return std::make_shared<Image>(width, height, std::move(out));
}

// A page may name only files below the application's own data and cache folders: its picture
// files, never the user's other files. Links are followed before the check. A path that cannot be
// resolved gets the same answer as one outside, so that the answer never tells whether some file
// exists.
Result<std::string> readable_image_path(const BaseDirs& dirs, const std::string& path) {
  // A relative path is refused before resolving, since canonical would resolve it against the
  // process's working folder.
  if (!path.starts_with('/')) return fail("from_path needs an absolute path");
  const auto refused = [&] {
    return fail("images may only be read from the application's data and cache folders, not " + path);
  };
  std::error_code error;
  // canonical follows every link and removes . and .., and fails when the file does not exist.
  const std::filesystem::path real = std::filesystem::canonical(path, error);
  if (error) return refused();
  for (BaseDirectory dir : {BaseDirectory::AppData, BaseDirectory::AppLocalData, BaseDirectory::AppCache}) {
    const Result<std::string>& base = dirs.resolve(dir);
    if (!base) continue;
    // Each folder is resolved too, so one reached through a link still matches the resolved file
    // path.
    const std::filesystem::path root = std::filesystem::canonical(*base, error);
    if (error) continue;
    // The trailing slash keeps a sibling such as /data/app2 from matching /data/app, and refuses
    // the folder itself.
    const std::string inside = root.string() + "/";
    if (real.string().starts_with(inside)) return real.string();
  }
  return refused();
}

Result<std::vector<std::uint8_t>> read_file(const std::string& path) {
  // The path is already resolved, so if its last component is a link when opened, open fails
  // rather than following it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail("cannot read " + path + ": " + std::strerror(errno));
  struct stat info {};
  // fstat works on the opened descriptor, so the checks apply to the file actually opened;
  // folders, devices and pipes are refused.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail(path + " is not a file");
  }
  // The size is checked before the buffer is allocated.
  if (static_cast<std::uint64_t>(info.st_size) > kMaxImageFileBytes) {
    ::close(fd);
    return fail(path + " is too large for an image");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    // End of file or an error other than EINTR stops the loop; the resize below keeps only what
    // was read, so a file that shrank yields fewer bytes.
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  bytes.resize(done);
  return bytes;
}

Result<std::vector<std::uint8_t>> bytes_arg(const Json& args, const char* key) {
  auto found = args.find(key);
  // Only JSON binary values are accepted; the header says pages pass them as an ArrayBuffer or
  // typed array.
  if (found == args.end() || !found->is_binary())
    return fail(std::string(key) + " must be bytes (an ArrayBuffer or typed array)");
  return std::vector<std::uint8_t>(found->get_binary().begin(), found->get_binary().end());
}

Result<std::shared_ptr<Image>> image_arg(App& app, const Invocation& call) {
  auto rid = call.args.find("rid");
  // is_number_unsigned refuses negative and fractional ids.
  if (rid == call.args.end() || !rid->is_number_unsigned()) return fail("rid must be the id of an image");
  // Looked up under the caller's owner; a null answer becomes no image with this id.
  auto image = app.resource<Image>(call.owner(), rid->get<std::uint32_t>());
  if (!image) return fail("no image with id " + std::to_string(rid->get<std::uint64_t>()));
  return image;
}

Result<std::shared_ptr<Image>> from_rgba(const Json& args) {
  auto rgba = bytes_arg(args, "rgba");
  if (!rgba) return std::unexpected(rgba.error());
  const Json width = args.value("width", Json()), height = args.value("height", Json());
  if (!width.is_number_unsigned() || !height.is_number_unsigned())
    return fail("width and height must be whole numbers");
  // 64-bit width and height keep w * h * 4 from overflowing once image_size_allowed has bounded
  // them.
  const auto w = width.get<std::uint64_t>(), h = height.get<std::uint64_t>();
  if (!image_size_allowed(w, h)) return fail("an image must be 1 to 16384 pixels a side and at most 64 Mpx");
  // The length must match exactly: 2 x 3 pixels need 24 bytes, and 23 or 25 are refused with both
  // numbers.
  if (rgba->size() != w * h * 4)
    return fail("rgba holds " + std::to_string(rgba->size()) + " bytes; " + std::to_string(w) + " x " +
                std::to_string(h) + " RGBA pixels take " + std::to_string(w * h * 4));
  return std::make_shared<Image>(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), std::move(*rgba));
}

// A command that makes an image and answers its resource id.
void add_maker(App& app, std::string command, std::function<Result<std::shared_ptr<Image>>(const Json&)> make) {
  // Runs on a worker; make sees only the arguments, and only the resource registration uses the
  // App.
  app.register_command("image", std::move(command), RunOn::Worker, [make](App& app, Invocation call) {
    auto image = make(call.args);
    if (!image) return call.reply.error(image.error().message);
    // The reply is the new image's resource id, registered under the caller's owner.
    call.reply.ok(app.add_resource(call.owner(), std::move(*image)));
  });
}

}  // namespace

void register_image_family(App& app) {
  // from_path keeps this pointer to the application's folders, not a copy of them.
  const BaseDirs* dirs = &app.base_dirs();
  add_maker(app, "new", from_rgba);
  add_maker(app, "from_bytes", [](const Json& args) -> Result<std::shared_ptr<Image>> {
    auto bytes = bytes_arg(args, "bytes");
    if (!bytes) return std::unexpected(bytes.error());
    return decode(*bytes);
  });
  add_maker(app, "from_path", [dirs](const Json& args) -> Result<std::shared_ptr<Image>> {
    auto path = args.find("path");
    if (path == args.end() || !path->is_string()) return fail("path must be a text");
    // The path is resolved and checked before any file is opened, and read_file gets the resolved
    // path.
    auto readable = readable_image_path(*dirs, path->get<std::string>());
    if (!readable) return std::unexpected(readable.error());
    auto bytes = read_file(*readable);
    if (!bytes) return std::unexpected(bytes.error());
    return decode(*bytes);
  });
  app.register_command("image", "rgba", RunOn::Worker, [](App& app, Invocation call) {
    auto image = image_arg(app, call);
    if (!image) return call.reply.error(image.error().message);
    // The reply carries the stored bytes: four a pixel, rows top to bottom, no padding.
    call.reply.bytes((*image)->rgba());
  });
  app.register_command("image", "size", RunOn::Worker, [](App& app, Invocation call) {
    auto image = image_arg(app, call);
    if (!image) return call.reply.error(image.error().message);
    // The answer is an object of two whole numbers, as the new command takes them.
    call.reply.ok({{"width", (*image)->width()}, {"height", (*image)->height()}});
  });
}

}  // namespace weft
