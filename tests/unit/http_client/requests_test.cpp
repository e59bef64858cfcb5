// Requests, responses, content decoding and redirects against a real local server.
#include <gio/gio.h>

#include <functional>

#include "client_fixture.hpp"
#include "weft/json.hpp"

namespace test_http {
namespace {

using weft::Json;
using weft::http::Request;

Json echo_of(weft::http::HttpClient& client, Request request) {
  std::string text = fetch_text(client, std::move(request));
  Json echo = Json::parse(text, nullptr, false);
  if (echo.is_discarded()) ADD_FAILURE() << text;
  return echo;
}

std::string escaped(const std::string& text) {
  char* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string result(escaped);
  g_free(escaped);
  return result;
}

std::string redirect_path(const std::string& target, int status = 302) {
  return "/redirect?status=" + std::to_string(status) + "&to=" + escaped(target);
}

TEST_F(ClientTest, MethodsCarryTheirHeadersAndBody) {
  struct Case {
    std::string method;
    std::string body;
    std::string sent_method;
  };
  const Case cases[] = {
      {"GET", "", "GET"},
      {"post", "a=1&b=2", "POST"},
      {"PUT", std::string("\0\x01\xff binary", 10), "PUT"},
      {"PATCH", "{\"x\":1}", "PATCH"},
      {"DELETE", "", "DELETE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    Request request = request_for(server_.url("/echo"), c.method);
    request.body.assign(c.body.begin(), c.body.end());
    request.headers = {{"X-Custom", " value 1 "}, {"Content-Type", "text/x-test"}, {"Content-Length", "999"}};
    auto response = fetch(*client_, request);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->status_text, "OK");
    EXPECT_EQ(response->url, server_.url("/echo"));
    EXPECT_TRUE(std::ranges::any_of(
        response->headers, [](const auto& h) { return h.first == "Content-Type" && h.second == "application/json"; }));
    Json echo = Json::parse(read_text(*client_, response->body).value());
    EXPECT_EQ(echo["method"], c.sent_method);
    EXPECT_EQ(echo["body_hex"], hex(c.body));
    EXPECT_EQ(echo["headers"]["x-custom"], "value 1");
    EXPECT_EQ(echo["headers"]["content-type"], "text/x-test");
    EXPECT_EQ(echo["headers"].value("content-length", "0"), std::to_string(c.body.size()));
    EXPECT_EQ(echo["headers"]["user-agent"], "weft-test");
  }
}

TEST_F(ClientTest, TheAddressCheckSeesTheAddressThatIsContacted) {
  std::string port = std::to_string(server_.port());
  Request request = request_for("HTTP://LocalHost:" + port + "/echo?q=1");
  std::vector<std::string> checked;
  request.allow_address = [&checked](std::string_view url) {
    checked.emplace_back(url);
    return true;
  };
  auto response = fetch(*client_, request);
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(checked, std::vector<std::string>{"http://localhost:" + port + "/echo?q=1"});
  EXPECT_EQ(response->url, "http://localhost:" + port + "/echo?q=1");
}

TEST_F(ClientTest, CompressedBodiesAreDecoded) {
  // Over plain http libsoup offers gzip and deflate (brotli only over https, see the TLS tests), but
  // it decodes all three.
  Json echo = echo_of(*client_, request_for(server_.url("/echo")));
  EXPECT_EQ(echo["headers"]["accept-encoding"], "gzip, deflate");
  for (const char* coding : {"gzip", "deflate", "br"}) {
    SCOPED_TRACE(coding);
    EXPECT_EQ(fetch_text(*client_, request_for(server_.url(std::string("/encoded?coding=") + coding))), encoded_text());
  }
}

TEST_F(ClientTest, FaultyRequestsAreRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* what;
    std::function<void(Request&)> change;
    const char* error;
  };
  const Case cases[] = {
      {"method with a space", [](Request& r) { r.method = "GE T"; }, "invalid HTTP method"},
      {"CONNECT", [](Request& r) { r.method = "connect"; }, "HTTP method not allowed: CONNECT"},
      {"TRACE", [](Request& r) { r.method = "TRACE"; }, "HTTP method not allowed: TRACE"},
      {"other scheme", [](Request& r) { r.url = "ftp://127.0.0.1/x"; }, "not an http or https address"},
      {"relative address", [](Request& r) { r.url = "/echo"; }, "invalid address"},
      {"user info", [](Request& r) { r.url = "http://app.example@127.0.0.1/"; }, "user name or password"},
      {"backslash", [](Request& r) { r.url = "http://127.0.0.1\\@evil.test/"; }, "backslash"},
      {"space", [](Request& r) { r.url = "http://127.0.0.1/a b"; }, "visible ASCII"},
      {"underscore in host", [](Request& r) { r.url = "http://a_b.test/"; }, "host"},
      {"header name",
       [](Request& r) {
         r.headers = {{"X Bad", "1"}};
       },
       "invalid header name"},
      {"header injection",
       [](Request& r) {
         r.headers = {{"X-A", "1\r\nX-B: 2"}};
       },
       "line breaks"},
      {"GET with a body", [](Request& r) { r.body = {1}; }, "a GET request cannot have a body"},
      {"zero connect timeout", [](Request& r) { r.connect_timeout = std::chrono::milliseconds(0); }, "connect timeout"},
      {"no address check", [](Request& r) { r.allow_address = nullptr; }, "no address check"},
      {"refused address", [](Request& r) { r.allow_address = [](std::string_view) { return false; }; },
       "address not allowed: http://127.0.0.1:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Request request = request_for(server_.url("/echo"));
    c.change(request);
    auto id = client_->create(request);
    ASSERT_FALSE(id);
    EXPECT_NE(id.error().message.find(c.error), std::string::npos) << id.error().message;
  }
  EXPECT_EQ(server_.hits(), 0);
}

TEST_F(ClientTest, RedirectsChangeTheMethodAsBrowsersDo) {
  struct Case {
    int status;
    std::string method;
    std::string followed_method;
    bool keeps_body;
  };
  const Case cases[] = {
      {301, "POST", "GET", false},  {302, "POST", "GET", false}, {303, "PUT", "GET", false},
      {303, "HEAD", "HEAD", false}, {302, "PUT", "PUT", true},   {307, "POST", "POST", true},
      {308, "PUT", "PUT", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.method);
    Request request = request_for(server_.url(redirect_path("/echo", c.status)), c.method);
    if (c.method != "HEAD") request.body = {'h', 'i'};
    request.headers = {{"Content-Type", "text/plain"}};
    auto response = fetch(*client_, request);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->url, server_.url("/echo"));
    std::string text = read_text(*client_, response->body).value();
    if (c.method == "HEAD") {
      EXPECT_EQ(text, "");
      continue;
    }
    Json echo = Json::parse(text);
    EXPECT_EQ(echo["method"], c.followed_method);
    EXPECT_EQ(echo["body_hex"], hex(c.keeps_body ? "hi" : ""));
    EXPECT_EQ(echo["headers"].contains("content-type"), c.keeps_body);
  }
}

TEST_F(ClientTest, RedirectToARefusedAddressFailsAndSendsNothingThere) {
  TestServer elsewhere;
  std::string target = elsewhere.url("/echo");
  Request request = request_for(server_.url(redirect_path(target)));
  std::string refused_port = ":" + std::to_string(elsewhere.port()) + "/";
  request.allow_address = [refused_port](std::string_view url) {
    return url.find(refused_port) == std::string_view::npos;
  };
  auto response = fetch(*client_, request);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().message, "address not allowed: " + target);
  EXPECT_EQ(server_.hits(), 1);
  EXPECT_EQ(elsewhere.hits(), 0);
}

TEST_F(ClientTest, RedirectsFollowUpToTheLimit) {
  struct Case {
    int redirects;
    std::uint32_t limit;
    int status;  // 0: fails
  };
  const Case cases[] = {{3, 3, 200}, {3, 2, 0}, {1, 0, 302}, {25, 20, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.redirects) + " redirects, limit " + std::to_string(c.limit));
    Request request = request_for(server_.url("/chain?n=" + std::to_string(c.redirects)));
    request.max_redirections = c.limit;
    auto response = fetch(*client_, request);
    if (c.status == 0) {
      ASSERT_FALSE(response);
      EXPECT_NE(response.error().message.find("too many redirects (limit " + std::to_string(c.limit) + ")"),
                std::string::npos)
          << response.error().message;
      continue;
    }
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, c.status);
    if (c.status == 302) {
      EXPECT_TRUE(std::ranges::any_of(response->headers, [](const auto& h) { return h.first == "Location"; }));
    }
  }
}

TEST_F(ClientTest, CredentialsDoNotFollowARedirectToAnotherOrigin) {
  TestServer elsewhere;
  for (bool same_origin : {true, false}) {
    SCOPED_TRACE(same_origin ? "same origin" : "other origin");
    std::string target = same_origin ? server_.url("/echo") : elsewhere.url("/echo");
    Request request = request_for(server_.url(redirect_path(target, 307)));
    request.headers = {{"Authorization", "Bearer secret"}, {"X-Keep", "yes"}};
    Json echo = echo_of(*client_, request);
    EXPECT_EQ(echo["headers"].contains("authorization"), same_origin);
    EXPECT_EQ(echo["headers"]["x-keep"], "yes");
  }
}

}  // namespace
}  // namespace test_http
