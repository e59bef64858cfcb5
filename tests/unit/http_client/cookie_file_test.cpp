// The cookie jar's file when it is large, tampered with, damaged or surrounded by leftovers: the
// client starts quickly with what is sound in it, and the sign-in is never silently lost.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "client_fixture.hpp"
#include "http/cookie_store.hpp"
#include "weft/json.hpp"

namespace test_http {
namespace {

using weft::Json;
namespace fs = std::filesystem;

constexpr std::int64_t kNextYear = 4102444800;  // 2100-01-01

Json cookie(std::string name, std::string value, std::string domain = "127.0.0.1", std::string path = "/") {
  return Json{{"name", std::move(name)}, {"value", std::move(value)}, {"domain", std::move(domain)},
              {"path", std::move(path)}, {"expires", kNextYear},      {"secure", false},
              {"http_only", false},      {"same_site", "lax"}};
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class CookieFileTest : public ClientTest {
 protected:
  CookieFileTest() {
    client_.reset();
    server_.route("/login", [](SoupServerMessage* message) {
      soup_message_headers_append(soup_server_message_get_response_headers(message), "Set-Cookie",
                                  "session=abc; Max-Age=3600; Path=/");
      soup_server_message_set_status(message, 204, nullptr);
    });
  }
  fs::path jar_file() const { return cookie_folder() / "cookies.json"; }
  fs::path damaged_file() const { return cookie_folder() / "cookies.json.damaged"; }

  void write_text(const std::string& text) {
    fs::create_directories(cookie_folder());
    std::ofstream(jar_file(), std::ios::binary | std::ios::trunc) << text;
  }
  void write_jar(const Json& cookies) { write_text(Json{{"version", 1}, {"cookies", cookies}}.dump()); }

  std::string sent_cookies() {
    Json echo = Json::parse(fetch_text(*client_, request_for(server_.url("/echo"))));
    return echo["headers"].value("cookie", "");
  }
  Json echoed_headers() { return Json::parse(fetch_text(*client_, request_for(server_.url("/echo"))))["headers"]; }

  // Signs in and ends the client, which saves the jar.
  void sign_in_and_stop() {
    ASSERT_TRUE(fetch(*client_, request_for(server_.url("/login"))));
    client_.reset();
  }
  Json saved_cookies() {
    Json jar = Json::parse(read(jar_file()), nullptr, false);
    return jar.is_object() ? jar["cookies"] : Json();
  }
};

// Entries that this program never writes and that must not reach a request.
TEST_F(CookieFileTest, InvalidStoredCookiesAreDroppedAndTheRestLoads) {
  const Json invalid[] = {
      cookie("a", "x\r\nX-Injected: yes"),
      cookie("b\r\nX-Injected: yes", "x"),
      cookie("c", "x\nX-Injected: yes"),
      cookie("d", "x; e=y"),
      cookie("f=g", "x"),
      cookie("h", std::string(1, '\0') + "x"),
      cookie("", ""),
      cookie("i", std::string(4096, 'v')),
      cookie("j", "x", "127.0.0.1\r\nX-Injected: yes"),
      cookie("k", "x", "bad host"),
      cookie("l", "x", ""),
      cookie("m", "x", std::string(256, 'a')),
      cookie("n", "x", "127.0.0.1", "no-slash"),
      cookie("o", "x", "127.0.0.1", "/\r\nX-Injected: yes"),
      cookie("p", "x", "127.0.0.1", "/" + std::string(1024, 'p')),
  };
  Json cookies = Json::array({cookie("good", "1")});
  for (const Json& entry : invalid) cookies.push_back(entry);
  write_jar(cookies);
  client_ = start_client(cookie_folder());
  Json headers = echoed_headers();
  EXPECT_FALSE(headers.contains("x-injected")) << headers.dump();
  EXPECT_EQ(headers.value("cookie", ""), "good=1");
}

TEST_F(CookieFileTest, ADamagedJarIsKeptBesideTheNewOne) {
  for (const char* damaged : {"{not json", "{\"cookies\": 5}"}) {
    SCOPED_TRACE(damaged);
    write_text(damaged);
    client_ = start_client(cookie_folder());
    EXPECT_EQ(sent_cookies(), "");
    sign_in_and_stop();
    EXPECT_EQ(read(damaged_file()), damaged);  // the newest damaged file replaces the one before
    EXPECT_EQ(saved_cookies().size(), 1u);
  }
}

TEST_F(CookieFileTest, AnOversizedJarIsSetAsideUnread) {
  write_jar(Json::array({cookie("big", "1")}));
  fs::resize_file(jar_file(), weft::http::kMaxJarFileBytes + 1);
  client_ = start_client(cookie_folder());
  EXPECT_EQ(sent_cookies(), "");
  EXPECT_EQ(fs::file_size(damaged_file()), weft::http::kMaxJarFileBytes + 1);
  sign_in_and_stop();
  EXPECT_EQ(saved_cookies().size(), 1u);
}

TEST_F(CookieFileTest, TheOldestCookiesGoPastTheLimitsPerDomainAndInAll) {
  using weft::http::kMaxCookies;
  using weft::http::kMaxCookiesPerDomain;
  // Oldest first: enough cookies of other domains to fill the jar, then more than a domain may hold.
  Json cookies = Json::array();
  for (std::size_t i = 0; i < kMaxCookies; ++i)
    cookies.push_back(cookie("o" + std::to_string(i), "1", "d" + std::to_string(i % 100) + ".example.com"));
  const std::size_t own = kMaxCookiesPerDomain + 20;
  for (std::size_t i = 0; i < own; ++i) cookies.push_back(cookie("c" + std::to_string(i), "1"));
  write_jar(cookies);
  client_ = start_client(cookie_folder());
  std::string expected;
  for (std::size_t i = own - kMaxCookiesPerDomain; i < own; ++i)
    expected += (expected.empty() ? "c" : "; c") + std::to_string(i) + "=1";
  EXPECT_EQ(sent_cookies(), expected);
  client_.reset();
  Json saved = saved_cookies();
  ASSERT_EQ(saved.size(), kMaxCookies);
  // The other domains lost their oldest cookies to make room.
  EXPECT_EQ(saved[0]["name"], "o" + std::to_string(kMaxCookiesPerDomain));
}

TEST_F(CookieFileTest, LeftoverTemporariesNeitherBlockSavesNorStay) {
  fs::create_directories(cookie_folder());
  // The fixed name of earlier versions, taken by something that cannot be removed; temporaries of
  // saves that were cut short, one of them a link.
  fs::create_directory(cookie_folder() / "cookies.json.tmp");
  const fs::path stale = cookie_folder() / "cookies.json.Ab12Cd.tmp";
  std::ofstream(stale) << "{";
  const fs::path link = cookie_folder() / "cookies.json.Zz99Yy.tmp";
  fs::create_symlink("/nonexistent/elsewhere", link);
  const fs::path foreign = cookie_folder() / "notes.tmp";
  std::ofstream(foreign) << "mine";

  client_ = start_client(cookie_folder());
  EXPECT_FALSE(fs::exists(fs::symlink_status(stale)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_TRUE(fs::exists(foreign));
  sign_in_and_stop();
  ASSERT_EQ(saved_cookies().size(), 1u);
  for (const auto& entry : fs::directory_iterator(cookie_folder())) {
    std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "cookies.json" || name == "cookies.json.tmp" || name == "notes.tmp") << name;
  }
  client_ = start_client(cookie_folder());
  EXPECT_EQ(sent_cookies(), "session=abc");
}

}  // namespace
}  // namespace test_http
