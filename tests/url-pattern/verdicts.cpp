// Reads JSON lines {"pattern": ..., "url": ...} from standard input and writes one JSON line per case:
// {"pattern_ok": bool, "error": text (when the pattern is refused), "url_ok": bool (the address parses),
//  "url_pathname": the address's pathname or null, "match": bool,
//  "groups": {component: {name: value or null}} or null}.
// verdicts.mjs writes the same for the urlpattern-polyfill package; differential.py compares the two.
#include <iostream>
#include <string>

#include "net/url.hpp"
#include "net/url_pattern.hpp"
#include "weft/json.hpp"

int main() {
  static constexpr const char* kComponents[] = {"protocol", "username", "password", "hostname",
                                                "port",     "pathname", "search",   "hash"};
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto input = weft::Json::parse(line);
    const std::string url = input.at("url").get<std::string>();
    const auto pattern = weft::http::UrlPattern::parse(input.at("pattern").get<std::string>());
    const auto parsed_url = weft::http::parse_url(url);
    weft::Json verdict = {{"pattern_ok", pattern.has_value()},
                          {"url_ok", parsed_url.has_value()},
                          {"url_pathname", parsed_url ? weft::Json(parsed_url->pathname()) : weft::Json(nullptr)},
                          {"match", false},
                          {"groups", nullptr}};
    if (!pattern) verdict["error"] = pattern.error().message;
    if (pattern) {
      const auto result = pattern->exec(url);
      verdict["match"] = result.has_value();
      if (pattern->matches(url) != result.has_value()) {
        verdict["match"] = "matches() and exec() disagree";
      }
      if (result) {
        weft::Json groups = weft::Json::object();
        for (std::size_t i = 0; i < result->size(); ++i) {
          weft::Json component = weft::Json::object();
          for (const auto& [name, value] : (*result)[i].groups) {
            component[name] = value ? weft::Json(*value) : weft::Json(nullptr);
          }
          groups[kComponents[i]] = component;
        }
        verdict["groups"] = groups;
      }
    }
    std::cout << verdict.dump(-1, ' ', false, weft::Json::error_handler_t::replace) << '\n';
  }
}
