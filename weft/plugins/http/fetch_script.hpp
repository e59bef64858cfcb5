#pragma once
// The plug-in's page script: window.__WEFT_HTTP__.fetch, the browser's fetch carried out by the
// native HTTP client (documented in docs/bridge.md, section "HTTP"). Its source is http_fetch.js,
// embedded by the build.

namespace weft::page_scripts {

extern const char* const http_fetch;

}  // namespace weft::page_scripts
