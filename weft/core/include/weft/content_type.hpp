#pragma once
// The content type of a served file, from its name and its first bytes.
#include <cstdint>
#include <span>
#include <string_view>

namespace weft {

// A name ending ".svg" is SVG; otherwise the signature of a binary format (images, fonts,
// archives, PDF, WebAssembly, media) decides; text formats carry no signature, so for them and
// for unknown bytes the extension decides, and an unknown extension gives "text/html".
std::string_view content_type_for(std::string_view name, std::span<const std::uint8_t> bytes);

}  // namespace weft
