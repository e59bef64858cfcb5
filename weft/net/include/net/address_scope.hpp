#pragma once
// The addresses that a call of the HTTP plug-in may reach: the "url" values of the scope that the
// authority granted the call, each a URL pattern. An address is admitted when it matches at least
// one allowed pattern and no denied one.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/url_pattern.hpp"
#include "weft/commands.hpp"

namespace weft::http {

// Compiled patterns by their text. Every call carries the same scope, so each text is compiled
// once for the life of the plug-in. Safe to use from any thread.
class PatternCache {
 public:
  // The compiled pattern, or null when the text is not a valid pattern.
  std::shared_ptr<const UrlPattern> get(const std::string& text);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const UrlPattern>> compiled_;
};

class AddressScope {
 public:
  // An allowed value that is not {"url": <valid pattern>} admits nothing; a denied value of that
  // kind refuses everything, since what it meant to keep out cannot be known.
  static AddressScope of(const CommandScope& scope, PatternCache& patterns);

  // `url` is an absolute address; it is parsed and canonicalised as the URL standard says before
  // the patterns see it. Safe to call from any thread.
  bool admits(std::string_view url) const;

 private:
  std::vector<std::shared_ptr<const UrlPattern>> allow_;
  std::vector<std::shared_ptr<const UrlPattern>> deny_;
  bool deny_all_ = false;
};

}  // namespace weft::http
