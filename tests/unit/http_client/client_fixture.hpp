#pragma once
// A client over a fresh data folder and a plain HTTP test server, for most tests of the client.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "test_server.hpp"
#include "test_support.hpp"

namespace test_http {

inline std::unique_ptr<weft::http::HttpClient> start_client(const std::filesystem::path& cookie_folder,
                                                            std::optional<std::filesystem::path> ca = std::nullopt) {
  auto client =
      weft::http::HttpClient::start({.cookie_folder = cookie_folder, .user_agent = "weft-test", .trusted_ca_file = ca});
  if (!client) throw std::runtime_error("client did not start: " + client.error().message);
  return std::move(*client);
}

class ClientTest : public ::testing::Test {
 protected:
  std::filesystem::path cookie_folder() const { return data_.path() / "app"; }

  TempFolder data_;
  TestServer server_;
  std::unique_ptr<weft::http::HttpClient> client_ = start_client(cookie_folder());
};

}  // namespace test_http
