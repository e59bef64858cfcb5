#include "updater/trusted_comment.hpp"

#include <algorithm>
#include <string>

namespace weft::updater {
namespace {

constexpr std::string_view kFileField = "file:";
constexpr std::string_view kVersionField = "version:";

Result<void> check_version_field(std::string_view value, const SemVer& expected) {
  auto signed_version = SemVer::parse(value);
  if (!signed_version) return fail("the signature names an invalid version: " + signed_version.error().message);
  if (compare(*signed_version, expected) != 0 || signed_version->build != expected.build)
    return fail("the signature is for version " + std::string(value) + ", not " + expected.to_string());
  return {};
}

}  // namespace

Result<void> check_trusted_comment(std::string_view comment, std::string_view file_name, const SemVer& version) {
  bool has_file = false, has_version = false;
  for (size_t start = 0; start < comment.size();) {
    size_t end = std::min(comment.find_first_of(" \t", start), comment.size());
    std::string_view field = comment.substr(start, end - start);
    start = end + 1;

    if (field.starts_with(kFileField)) {
      std::string_view value = field.substr(kFileField.size());
      if (value != file_name)
        return fail("the signature is for file \"" + std::string(value) + "\", not \"" + std::string(file_name) + "\"");
      has_file = true;
    } else if (field.starts_with(kVersionField)) {
      if (auto checked = check_version_field(field.substr(kVersionField.size()), version); !checked) return checked;
      has_version = true;
    }
  }
  if (!has_file)
    return fail("the signature's trusted comment names no file (expected \"file:" + std::string(file_name) + "\")");
  if (!has_version)
    return fail("the signature's trusted comment names no version (expected \"version:" + version.to_string() + "\")");
  return {};
}

}  // namespace weft::updater
