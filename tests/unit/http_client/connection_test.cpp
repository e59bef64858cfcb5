// Connections: the connect timeout, TLS with a trusted test authority, and start-up failures.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "client_fixture.hpp"
#include "weft/json.hpp"

namespace test_http {
namespace {

using weft::Json;

// A port on 127.0.0.1 whose listener never accepts and whose queue is full, so that a new
// connection attempt gets no answer at all.
class Blackhole {
 public:
  Blackhole() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("no blackhole");
    port_ = ntohs(address.sin_port);
    for (int& filler : fillers_) {
      filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(filler, reinterpret_cast<sockaddr*>(&address), length);
    }
  }
  ~Blackhole() {
    for (int filler : fillers_) ::close(filler);
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_;
  int fillers_[2];
  int port_;
};

// A port that nothing listens on.
int closed_port() {
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), length);
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  return ntohs(address.sin_port);
}

TEST_F(ClientTest, AConnectionThatIsNotMadeInTimeFails) {
  Blackhole blackhole;
  struct Case {
    std::string url;
    bool times_out;
  };
  const Case cases[] = {
      {"http://127.0.0.1:" + std::to_string(blackhole.port()) + "/", true},
      {"http://127.0.0.1:" + std::to_string(closed_port()) + "/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto request = request_for(c.url);
    request.connect_timeout = std::chrono::milliseconds(300);
    auto response = fetch(*client_, request);
    ASSERT_FALSE(response);
    bool timed_out = response.error().message == "no connection within 300 ms: " + c.url;
    EXPECT_EQ(timed_out, c.times_out) << response.error().message;
  }
  // A connect timeout does not limit a slow answer once the connection is up.
  auto request = request_for(server_.url("/late?ms=600"));
  request.connect_timeout = std::chrono::milliseconds(200);
  EXPECT_EQ(fetch_text(*client_, request), "late");
}

class TlsTest : public ::testing::Test {
 protected:
  TempFolder data_;
  TestServer https_{TestServer::Tls{test_certificates().server_certificate, test_certificates().server_key}};
  TestServer http_;
};

TEST_F(TlsTest, HttpsWorksWithTheTrustedAuthorityOnly) {
  auto trusting = start_client(data_.path() / "trusting", test_certificates().ca);
  Json echo = Json::parse(fetch_text(*trusting, request_for(https_.url("/echo"))));
  EXPECT_EQ(echo["method"], "GET");
  // libsoup offers brotli over https only, as browsers do.
  EXPECT_EQ(echo["headers"]["accept-encoding"], "gzip, deflate, br");

  auto system_roots = start_client(data_.path() / "system");
  auto refused = fetch(*system_roots, request_for(https_.url("/echo")));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("TLS certificate"), std::string::npos) << refused.error().message;
}

TEST_F(TlsTest, CookieAttributesSurviveARestart) {
  https_.route("/login", [](SoupServerMessage* message) {
    auto* headers = soup_server_message_get_response_headers(message);
    for (const char* cookie :
         {"plain=1; Max-Age=3600; Path=/", "secret=2; Max-Age=3600; Secure; HttpOnly; SameSite=Strict",
          "scoped=3; Max-Age=3600; Path=/inner"})
      soup_message_headers_append(headers, "Set-Cookie", cookie);
    soup_server_message_set_status(message, 204, nullptr);
  });
  std::filesystem::path folder = data_.path() / "app";
  ASSERT_TRUE(fetch(*start_client(folder, test_certificates().ca), request_for(https_.url("/login"))));

  auto restarted = start_client(folder, test_certificates().ca);
  auto cookies_at = [&](const std::string& url) {
    return Json::parse(fetch_text(*restarted, request_for(url)))["headers"].value("cookie", "");
  };
  struct Case {
    std::string url;
    std::string cookies;
  };
  const Case cases[] = {
      {https_.url("/echo"), "plain=1; secret=2"},
      {https_.url("/inner/echo"), "scoped=3; plain=1; secret=2"},
      {http_.url("/echo"), "plain=1"},  // Secure cookies stay off plain http
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(cookies_at(c.url), c.cookies);
  }
}

TEST(ClientStart, FailsClearlyWhenItCannotRun) {
  TempFolder data;
  std::ofstream(data.path() / "file") << "not a folder";
  auto no_folder = weft::http::HttpClient::start(
      {.cookie_folder = data.path() / "file" / "app", .user_agent = {}, .trusted_ca_file = {}});
  ASSERT_FALSE(no_folder);
  EXPECT_NE(no_folder.error().message.find("cannot create folder"), std::string::npos) << no_folder.error().message;

  auto no_ca = weft::http::HttpClient::start(
      {.cookie_folder = data.path() / "app", .user_agent = {}, .trusted_ca_file = data.path() / "none.pem"});
  ASSERT_FALSE(no_ca);
  EXPECT_NE(no_ca.error().message.find("none.pem"), std::string::npos) << no_ca.error().message;
}

}  // namespace
}  // namespace test_http
