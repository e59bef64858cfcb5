#pragma once
// Helpers of the HTTP client's tests: temporary folders, test certificates, and waiting for the
// client's callbacks.
#include <filesystem>
#include <string>

#include "http/http_client.hpp"

namespace test_http {

// A new empty folder under the system's temporary folder, removed with its content at the end.
class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A certificate authority and a certificate for 127.0.0.1 that it signed, made with openssl.
struct TestCertificates {
  TempFolder folder;
  std::filesystem::path ca;
  std::filesystem::path server_certificate;
  std::filesystem::path server_key;
};
const TestCertificates& test_certificates();

// A request for `url` with an address check that admits everything.
weft::http::Request request_for(std::string url, std::string method = "GET");

// The client's answers, waited for on the test's thread (at most 60 s each).
weft::Result<weft::http::Response> send(weft::http::HttpClient& client, weft::http::RequestId id);
weft::Result<weft::http::Response> fetch(weft::http::HttpClient& client, weft::http::Request request);
weft::Result<weft::http::BodyChunk> read_chunk(weft::http::HttpClient& client, weft::http::BodyId body,
                                               std::size_t max_bytes = 64 * 1024);
// Reads a body to its end.
weft::Result<std::string> read_text(weft::http::HttpClient& client, weft::http::BodyId body);
// Fetches `url` and reads its body; the failure text when either step fails.
std::string fetch_text(weft::http::HttpClient& client, weft::http::Request request);

}  // namespace test_http
