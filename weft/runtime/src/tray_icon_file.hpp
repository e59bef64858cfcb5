#pragma once
// Application indicators take their icon by name from an icon theme folder, not as pixels. The tray
// icon's pixels are therefore written as a PNG file into the application's folder of the user's
// runtime directory ($XDG_RUNTIME_DIR/<identifier>, mode 0700, the file 0600). Where that folder cannot
// be written (after su or sudo -u it belongs to another user), the same folder of the user's cache
// directory takes the file.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "weft/base_dirs.hpp"
#include "weft/result.hpp"

namespace weft {

// Writes the straight RGBA pixels as "<folder>/tray-icon-<hash of the image>.png" and returns its
// path. The name changes with the image because tray hosts cache icons by name; the file is replaced
// whole, so a host never reads half of it.
Result<std::filesystem::path> write_tray_icon_file(const BaseDirs& dirs, std::string_view identifier,
                                                   std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                   std::uint32_t height);

}  // namespace weft
