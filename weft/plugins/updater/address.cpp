#include "updater/address.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace weft::updater {
namespace {

constexpr std::string_view kSchemeEnd = "://";

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The part between "://" and the path, query or fragment.
std::string_view authority_of(std::string_view url) {
  size_t start = url.find(kSchemeEnd);
  if (start == std::string_view::npos) return {};
  start += kSchemeEnd.size();
  size_t end = std::min(url.find_first_of("/?#", start), url.size());
  return url.substr(start, end - start);
}

std::string_view host_of(std::string_view authority) {
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.find(':'));
}

}  // namespace

Result<void> check_download_address(std::string_view url) {
  size_t scheme_end = url.find(kSchemeEnd);
  std::string scheme = lower(url.substr(0, scheme_end == std::string_view::npos ? 0 : scheme_end));
  std::string host = lower(host_of(authority_of(url)));
  if (host.empty()) return fail("\"" + std::string(url) + "\" is not an absolute address with a host");
  if (scheme == "https") return {};
#ifdef WEFT_TEST_SEAMS
  // Tests may serve plain http on this machine.
  if (scheme == "http" && (host == "localhost" || host == "127.0.0.1" || host == "[::1]")) return {};
#endif
  return fail("\"" + std::string(url) + "\" is not an https address");
}

std::string_view file_name_of(std::string_view url) {
  size_t scheme_end = url.find(kSchemeEnd);
  if (scheme_end == std::string_view::npos) return {};
  size_t path = url.find_first_of("/?#", scheme_end + kSchemeEnd.size());
  if (path == std::string_view::npos) return {};
  std::string_view rest = url.substr(path);
  rest = rest.substr(0, rest.find_first_of("?#"));
  size_t slash = rest.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
}

}  // namespace weft::updater
