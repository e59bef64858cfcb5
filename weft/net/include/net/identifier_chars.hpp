#pragma once
// The code points that may start and continue an ECMAScript identifier (IdentifierStart and
// IdentifierPart): the names of URL pattern groups are made of them.
namespace weft::http {

bool is_identifier_start(char32_t c);
bool is_identifier_part(char32_t c);

}  // namespace weft::http
