#pragma once
// Header names, header values and status texts are bytes on the wire, but pages see them as byte
// strings: text whose every code point stands for one byte (0 to 255). These convert between the
// two, with the text side in UTF-8 as JSON carries it.
#include <string>
#include <string_view>

#include "weft/result.hpp"

namespace weft::http {

// Each byte becomes the code point of the same value.
std::string bytes_to_byte_string(std::string_view bytes);

// Each code point becomes the byte of the same value; fails when the text is not valid UTF-8 or
// holds a code point above 255.
Result<std::string> byte_string_to_bytes(std::string_view text);

}  // namespace weft::http
