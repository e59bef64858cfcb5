#pragma once
// The plug-in's page script: window.__WEFT_HTTP__.fetch, the browser's fetch carried out by the
// native HTTP client (documented in docs/bridge.md, section "HTTP").
#include <string_view>

namespace weft::http {

extern const std::string_view kFetchScript;

}  // namespace weft::http
