// The JSON forms of the HTTP plug-in's commands and the byte strings of headers.
#include <gtest/gtest.h>

#include "net/byte_string.hpp"
#include "net/fetch_wire.hpp"

namespace {

using weft::Json;
using namespace weft::http;

TEST(FetchWire, ReadsAFullRequest) {
  Json args = {{"clientConfig",
                {{"method", "post"},
                 {"url", "https://app.brenox.com/a"},
                 {"headers", Json::array({Json::array({"X-A", "caf\u00e9"}), Json::array({"x-a", "2"})})},
                 {"data", Json::binary({1, 2, 255})},
                 {"connectTimeout", 1500},
                 {"maxRedirections", 0}}}};
  auto request = request_from_wire(args);
  ASSERT_TRUE(request) << request.error().message;
  EXPECT_EQ(request->method, "post");  // the client upper-cases standard methods
  EXPECT_EQ(request->url, "https://app.brenox.com/a");
  EXPECT_EQ(request->headers, (Headers{{"X-A", "caf\xe9"}, {"x-a", "2"}}));
  EXPECT_EQ(request->body, (Bytes{1, 2, 255}));
  EXPECT_EQ(request->connect_timeout, std::chrono::milliseconds(1500));
  EXPECT_EQ(request->max_redirections, 0u);
}

TEST(FetchWire, DefaultsForWhatIsLeftOut) {
  auto request = request_from_wire({{"clientConfig", {{"url", "https://x.brenox.com/"}, {"data", nullptr}}}});
  ASSERT_TRUE(request) << request.error().message;
  EXPECT_EQ(request->method, "GET");
  EXPECT_TRUE(request->headers.empty());
  EXPECT_TRUE(request->body.empty());
  EXPECT_FALSE(request->connect_timeout);
  EXPECT_EQ(request->max_redirections, kDefaultMaxRedirections);
}

TEST(FetchWire, RefusesMalformedRequests) {
  const struct {
    Json config;
    const char* error;
  } cases[] = {
      {nullptr, "clientConfig must be an object"},
      {{{"method", "GET"}}, "url must be text"},
      {{{"url", "https://a/"}, {"method", 1}}, "method must be text"},
      {{{"url", "https://a/"}, {"headers", {{"a", "b"}}}}, "headers must be a list of [name, value] pairs"},
      {{{"url", "https://a/"}, {"headers", Json::array({Json::array({"a"})})}},
       "headers must be a list of [name, value] pairs"},
      {{{"url", "https://a/"}, {"headers", Json::array({Json::array({"a", "\u0100"})})}},
       "header a: a character above U+00FF cannot be sent as a byte"},
      // Bytes travel as bytes, never as a list of numbers.
      {{{"url", "https://a/"}, {"data", Json::array({1, 2})}}, "data must be bytes or null"},
      {{{"url", "https://a/"}, {"connectTimeout", -1}}, "connectTimeout must be a whole number from 0 to 4294967295"},
      {{{"url", "https://a/"}, {"connectTimeout", 1.5}}, "connectTimeout must be a whole number from 0 to 4294967295"},
      {{{"url", "https://a/"}, {"maxRedirections", 4294967296}},
       "maxRedirections must be a whole number from 0 to 4294967295"},
  };
  for (const auto& c : cases) {
    Json args = c.config.is_null() ? Json::object() : Json{{"clientConfig", c.config}};
    auto request = request_from_wire(args);
    ASSERT_FALSE(request) << args.dump();
    EXPECT_EQ(request.error().message, c.error) << args.dump();
  }
}

TEST(FetchWire, Ids) {
  EXPECT_EQ(id_from_wire({{"rid", 7}}).value(), 7u);
  EXPECT_EQ(id_from_wire({{"rid", 7.0}}).value(), 7u);
  EXPECT_FALSE(id_from_wire(Json::object()));
  EXPECT_FALSE(id_from_wire({{"rid", "7"}}));
  EXPECT_FALSE(id_from_wire({{"rid", -1}}));
  EXPECT_FALSE(id_from_wire({{"rid", 9007199254740992}}));  // 2^53: not exact in a page's number
}

TEST(FetchWire, ResponseHeadersAndStatusTextAreByteStrings) {
  Response response{.status = 200,
                    .status_text = "OK\xe9",
                    .url = "https://app.brenox.com/",
                    .headers = {{"X-A", "caf\xc3\xa9"}, {"Y", ""}},
                    .body = 3};
  EXPECT_EQ(response_to_wire(response).dump(),
            Json({{"status", 200},
                  {"statusText", "OK\u00e9"},
                  {"url", "https://app.brenox.com/"},
                  {"headers", Json::array({Json::array({"X-A", "caf\u00c3\u00a9"}), Json::array({"Y", ""})})},
                  {"rid", 3}})
                .dump());
}

TEST(ByteString, EveryByteRoundTrips) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  EXPECT_EQ(byte_string_to_bytes(bytes_to_byte_string(all)).value(), all);
  EXPECT_FALSE(byte_string_to_bytes("\xe9"));  // not UTF-8
}

}  // namespace
