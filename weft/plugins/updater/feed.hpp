#pragma once
// The update feed: a JSON document naming the newest version and, for each platform, the address of its
// package and the package's minisign signature.
//   {"version": "27.0.0", "notes": "...", "pub_date": "2026-07-01T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://host/brenox-27.0.0-linux-x86_64.tar.gz",
//                                   "signature": "<Base64 of the .minisig file>"}}}
// "signature" holds the whole .minisig file, Base64-encoded (one line, like the public key setting; this
// is the form to publish) or as its plain four-line text. "notes" and "pub_date" may be left out.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "updater/minisign.hpp"
#include "weft/config.hpp"
#include "weft/result.hpp"

namespace weft::updater {

struct PlatformPackage {
  std::string url;
  Signature signature;
};

struct UpdateFeed {
  SemVer version;
  std::string notes;     // "" when the feed has none
  std::string pub_date;  // as the feed gives it, "" when absent
  std::map<std::string, PlatformPackage, std::less<>> platforms;

  static Result<UpdateFeed> parse(std::string_view json_text);
};

// This build's key in the feed's platforms: "linux-" and the processor ("x86_64", "aarch64", ...).
std::string_view current_target();

struct Update {
  SemVer version;
  std::string notes;
  std::string pub_date;
  std::string url;
  std::string file_name;  // the last segment of `url`, which the signature must name
  Signature signature;
};

// The update that the feed offers a program running `running`: none when the feed's version is not
// greater; an error when it is but the feed has no package for `target`.
Result<std::optional<Update>> find_update(const UpdateFeed& feed, const SemVer& running,
                                          std::string_view target = current_target());

}  // namespace weft::updater
