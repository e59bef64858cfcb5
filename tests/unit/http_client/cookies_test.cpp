// The cookie jar: cookies go back to the server that set them, and the jar outlives the client.
#include <sys/stat.h>

#include <fstream>

#include "client_fixture.hpp"
#include "http/cookie_store.hpp"
#include "weft/json.hpp"

namespace test_http {
namespace {

using weft::Json;

void set_cookies(SoupServerMessage* message, std::initializer_list<const char*> cookies) {
  for (const char* cookie : cookies)
    soup_message_headers_append(soup_server_message_get_response_headers(message), "Set-Cookie", cookie);
  soup_server_message_set_status(message, 204, nullptr);
}

std::string cookie_header_seen(weft::http::HttpClient& client, const std::string& url) {
  Json echo = Json::parse(fetch_text(client, request_for(url)));
  return echo["headers"].value("cookie", "");
}

unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 0777;
}

class CookieTest : public ClientTest {
 protected:
  CookieTest() {
    server_.route("/login", [](SoupServerMessage* message) {
      set_cookies(message, {"session=abc; Max-Age=3600; HttpOnly; Path=/", "visit=1; Path=/"});
    });
  }
  std::filesystem::path jar_file() const { return cookie_folder() / "cookies.json"; }
};

TEST_F(CookieTest, ACookieSetByOneResponseGoesWithTheNext) {
  auto login = fetch(*client_, request_for(server_.url("/login")));
  ASSERT_TRUE(login) << login.error().message;
  EXPECT_TRUE(std::ranges::none_of(
      login->headers, [](const auto& h) { return g_ascii_strcasecmp(h.first.c_str(), "Set-Cookie") == 0; }));
  EXPECT_EQ(cookie_header_seen(*client_, server_.url("/echo")), "session=abc; visit=1");
}

TEST_F(CookieTest, TheSignInSurvivesARestartInAPrivateFile) {
  ASSERT_TRUE(fetch(*client_, request_for(server_.url("/login"))));
  client_.reset();
  EXPECT_EQ(mode_of(cookie_folder()), 0700u);
  EXPECT_EQ(mode_of(jar_file()), 0600u);
  EXPECT_FALSE(std::filesystem::exists(jar_file().string() + ".tmp"));

  client_ = start_client(cookie_folder());
  // The session cookie ("visit") ended with the first client.
  EXPECT_EQ(cookie_header_seen(*client_, server_.url("/echo")), "session=abc");
}

TEST_F(CookieTest, AnExpiredOrDeletedCookieIsNotSentAgain) {
  server_.route("/logout", [](SoupServerMessage* message) { set_cookies(message, {"session=; Max-Age=0; Path=/"}); });
  ASSERT_TRUE(fetch(*client_, request_for(server_.url("/login"))));
  ASSERT_TRUE(fetch(*client_, request_for(server_.url("/logout"))));
  client_.reset();
  client_ = start_client(cookie_folder());
  EXPECT_EQ(cookie_header_seen(*client_, server_.url("/echo")), "");
}

TEST_F(CookieTest, ADamagedJarStartsEmptyAndIsReplaced) {
  client_.reset();
  for (const char* damaged : {"{not json", "[]", "{\"cookies\": [{\"name\": 1}]}"}) {
    SCOPED_TRACE(damaged);
    std::ofstream(jar_file()) << damaged;
    client_ = start_client(cookie_folder());
    EXPECT_EQ(cookie_header_seen(*client_, server_.url("/echo")), "");
    ASSERT_TRUE(fetch(*client_, request_for(server_.url("/login"))));
    client_.reset();
    std::ifstream saved(jar_file());
    Json jar = Json::parse(saved, nullptr, false);
    ASSERT_TRUE(jar.is_object());
    ASSERT_EQ(jar["cookies"].size(), 1u);
    EXPECT_EQ(jar["cookies"][0]["name"], "session");
    EXPECT_EQ(jar["cookies"][0]["http_only"], true);
  }
}

TEST_F(CookieTest, AServerCannotGrowTheJarPastTheLimitOfADomain) {
  const std::size_t sent = weft::http::kMaxCookiesPerDomain + 20;
  server_.route("/flood", [sent](SoupServerMessage* message) {
    std::vector<std::string> cookies;
    for (std::size_t i = 0; i < sent; ++i) cookies.push_back("c" + std::to_string(i) + "=1; Max-Age=3600; Path=/");
    for (const auto& cookie : cookies)
      soup_message_headers_append(soup_server_message_get_response_headers(message), "Set-Cookie", cookie.c_str());
    soup_server_message_set_status(message, 204, nullptr);
  });
  ASSERT_TRUE(fetch(*client_, request_for(server_.url("/flood"))));
  std::string expected;
  for (std::size_t i = sent - weft::http::kMaxCookiesPerDomain; i < sent; ++i)
    expected += (expected.empty() ? "c" : "; c") + std::to_string(i) + "=1";
  EXPECT_EQ(cookie_header_seen(*client_, server_.url("/echo")), expected);
}

TEST_F(CookieTest, ACookieLargerThanABrowserTakesIsRefused) {
  server_.route("/odd", [](SoupServerMessage* message) {
    std::string big = "big=" + std::string(4096, 'v') + "; Max-Age=3600; Path=/";
    set_cookies(message, {big.c_str(), "fine=1; Max-Age=3600; Path=/"});
  });
  ASSERT_TRUE(fetch(*client_, request_for(server_.url("/odd"))));
  EXPECT_EQ(cookie_header_seen(*client_, server_.url("/echo")), "fine=1");
  client_.reset();
  client_ = start_client(cookie_folder());
  EXPECT_EQ(cookie_header_seen(*client_, server_.url("/echo")), "fine=1");
}

}  // namespace
}  // namespace test_http
