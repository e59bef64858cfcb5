// Build step: packs the files of one or more directories into the asset table compiled into the
// program, and decodes the window icon.
//
//   pack_assets --dir /=<web client> [--dir /test/=<pages>] --icon <32x32.png> --out <dir>
//               [--quality 0-11] [--threads N]
//
// Every file below a directory becomes one entry under its key prefix followed by its relative
// path. Files are visited in byte order of their keys; the script hash list keeps that order.
#include <png.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "asset_sources.hpp"
#include "weft/asset_pack.hpp"
#include "weft/utf8.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kIconSize = 32;

struct SourceDir {
  std::string prefix;  // "/" or "/test/": starts and ends with "/"
  fs::path dir;
};

struct Arguments {
  std::vector<SourceDir> dirs;
  fs::path icon;
  fs::path out;
  weft::PackOptions options;
};

weft::Result<int> parse_int(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || value < low || value > high)
    return weft::fail("expected a number from " + std::to_string(low) + " to " + std::to_string(high) + ", got " +
                      std::string(text));
  return value;
}

weft::Result<Arguments> parse_arguments(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (i + 1 >= argc) return weft::fail("missing value after " + std::string(flag));
    const std::string_view value = argv[++i];
    if (flag == "--dir") {
      const auto eq = value.find('=');
      const std::string prefix(value.substr(0, eq));
      if (eq == std::string_view::npos || !prefix.starts_with('/') || !prefix.ends_with('/'))
        return weft::fail("--dir takes PREFIX=DIR with a prefix that starts and ends with \"/\"");
      args.dirs.push_back({prefix, fs::path(value.substr(eq + 1))});
    } else if (flag == "--icon") {
      args.icon = value;
    } else if (flag == "--out") {
      args.out = value;
    } else if (flag == "--quality") {
      auto quality = parse_int(value, 0, 11);
      if (!quality) return std::unexpected(quality.error());
      args.options.quality = *quality;
    } else if (flag == "--threads") {
      auto threads = parse_int(value, 1, 256);
      if (!threads) return std::unexpected(threads.error());
      args.options.threads = static_cast<unsigned>(*threads);
    } else {
      return weft::fail("unknown option " + std::string(flag));
    }
  }
  if (args.icon.empty() || args.out.empty()) return weft::fail("--icon and --out are required");
  return args;
}

weft::Result<std::vector<std::uint8_t>> read_file(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(ec ? 0 : size);
  if (ec || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    return weft::fail("cannot read " + path.string());
  return bytes;
}

weft::Result<std::vector<weft::PackFile>> collect_files(const std::vector<SourceDir>& dirs) {
  std::vector<weft::PackFile> files;
  for (const SourceDir& source : dirs) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(source.dir, ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      std::string key = source.prefix + it->path().lexically_relative(source.dir).generic_string();
      if (!weft::is_utf8(key)) return weft::fail("file name is not UTF-8: " + it->path().string());
      auto bytes = read_file(it->path());
      if (!bytes) return std::unexpected(bytes.error());
      files.push_back({std::move(key), std::move(*bytes)});
    }
    if (ec) return weft::fail("cannot list " + source.dir.string() + ": " + ec.message());
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  return files;
}

// The icon as straight (not premultiplied) 8-bit RGBA, rows top to bottom.
weft::Result<std::vector<std::uint8_t>> decode_icon(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return weft::fail("cannot read icon " + path.string() + ": " + image.message);
  if (image.width != kIconSize || image.height != kIconSize) {
    png_image_free(&image);
    return weft::fail("the window icon must be 32 x 32 pixels: " + path.string());
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
    return weft::fail("cannot decode icon " + path.string() + ": " + image.message);
  return rgba;
}

weft::Result<void> run(const Arguments& args) {
  const auto started = std::chrono::steady_clock::now();
  auto icon = decode_icon(args.icon);
  if (!icon) return std::unexpected(icon.error());
  auto files = collect_files(args.dirs);
  if (!files) return std::unexpected(files.error());
  auto table = weft::pack_assets(*files, args.options);
  if (!table) return std::unexpected(table.error());
  if (auto written = brenox::write_asset_sources(args.out, *table, *icon); !written) return written;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  std::printf("pack_assets: %zu files, %llu bytes unpacked, %zu bytes packed (quality %d), %zu scripts, %.1f s\n",
              files->size(), static_cast<unsigned long long>(table->unpacked_size), table->blob.size(),
              args.options.quality, table->script_hashes.size(), took.count());
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  auto args = parse_arguments(argc, argv);
  auto done = args ? run(*args) : weft::Result<void>(std::unexpected(args.error()));
  if (!done) {
    std::fprintf(stderr, "pack_assets: %s\n", done.error().message.c_str());
    return 1;
  }
  return 0;
}
