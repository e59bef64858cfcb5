#include "weft/content_type.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace weft {
namespace {

using namespace std::string_view_literals;

// A format is recognised when magic lies at offset and, if given, magic2 at offset2.
struct Signature {
  std::string_view type;
  std::string_view magic;
  std::size_t offset = 0;
  std::string_view magic2 = {};
  std::size_t offset2 = 0;
};

constexpr std::array kSignatures = {
    Signature{"image/png", "\x89PNG\r\n\x1A\n"sv},
    Signature{"image/jpeg", "\xFF\xD8\xFF"sv},
    Signature{"image/gif", "GIF87a"sv},
    Signature{"image/gif", "GIF89a"sv},
    Signature{"image/webp", "RIFF"sv, 0, "WEBP"sv, 8},
    Signature{"image/bmp", "BM"sv, 0, "\0\0\0\0"sv, 6},  // the reserved header words are zero
    Signature{"image/vnd.microsoft.icon", "\0\0\1\0"sv},
    Signature{"image/x-icon", "\0\0\2\0"sv},  // cursor
    Signature{"image/tiff", "II*\0"sv},
    Signature{"image/tiff", "MM\0*"sv},
    Signature{"image/avif", "ftyp"sv, 4, "avif"sv, 8},
    Signature{"video/mp4", "ftyp"sv, 4, "isom"sv, 8},
    Signature{"video/mp4", "ftyp"sv, 4, "iso2"sv, 8},
    Signature{"video/mp4", "ftyp"sv, 4, "mp41"sv, 8},
    Signature{"video/mp4", "ftyp"sv, 4, "mp42"sv, 8},
    Signature{"video/mp4", "ftyp"sv, 4, "avc1"sv, 8},
    Signature{"video/webm", "\x1A\x45\xDF\xA3"sv},
    Signature{"audio/mpeg", "ID3"sv},
    Signature{"audio/ogg", "OggS\0"sv},
    Signature{"audio/wav", "RIFF"sv, 0, "WAVE"sv, 8},
    Signature{"audio/flac", "fLaC"sv},
    Signature{"font/woff", "wOFF"sv},
    Signature{"font/woff2", "wOF2"sv},
    Signature{"font/ttf", "\0\1\0\0\0"sv},
    Signature{"font/otf", "OTTO\0"sv},
    Signature{"application/zip", "PK\3\4"sv},
    Signature{"application/gzip", "\x1F\x8B\x08"sv},
    Signature{"application/x-bzip2", "BZh"sv, 0, "\x31\x41\x59\x26\x53\x59"sv, 4},
    Signature{"application/x-xz",
              "\xFD"
              "7zXZ\0"sv},
    Signature{"application/x-7z-compressed", "7z\xBC\xAF\x27\x1C"sv},
    Signature{"application/zstd", "\x28\xB5\x2F\xFD"sv},
    Signature{"application/x-tar", "ustar"sv, 257},
    Signature{"application/pdf", "%PDF-"sv},
    Signature{"application/wasm", "\0asm"sv},
    Signature{"application/vnd.iccprofile", "acsp"sv, 36},
};

struct Extension {
  std::string_view ext;
  std::string_view type;
};

constexpr std::array kExtensions = {
    Extension{"css", "text/css"},
    Extension{"less", "text/css"},
    Extension{"sass", "text/css"},
    Extension{"styl", "text/css"},
    Extension{"csv", "text/csv"},
    Extension{"html", "text/html"},
    Extension{"ico", "image/vnd.microsoft.icon"},
    Extension{"js", "text/javascript"},
    Extension{"mjs", "text/javascript"},
    Extension{"json", "application/json"},
    Extension{"mp4", "video/mp4"},
    Extension{"rtf", "application/rtf"},
    Extension{"svg", "image/svg+xml"},
    Extension{"txt", "text/plain"},
    Extension{"bin", "application/octet-stream"},
};

bool has_at(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view magic) {
  return bytes.size() >= offset + magic.size() &&
         std::equal(magic.begin(), magic.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                    [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

// The lower-cased text after the last "." of the last path segment; empty when there is none.
std::string extension_of(std::string_view name) {
  const std::string_view base = name.substr(name.rfind('/') + 1);
  const auto dot = base.rfind('.');
  std::string ext(dot == std::string_view::npos ? std::string_view{} : base.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

}  // namespace

std::string_view content_type_for(std::string_view name, std::span<const std::uint8_t> bytes) {
  const std::string ext = extension_of(name);
  if (ext == "svg") return "image/svg+xml";
  for (const Signature& s : kSignatures)
    if (has_at(bytes, s.offset, s.magic) && (s.magic2.empty() || has_at(bytes, s.offset2, s.magic2))) return s.type;
  for (const Extension& e : kExtensions)
    if (e.ext == ext) return e.type;
  return "text/html";
}

}  // namespace weft
