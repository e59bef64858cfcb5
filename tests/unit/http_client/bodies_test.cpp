// Bodies read piece by piece, cancellation of requests and bodies, requests side by side.
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "client_fixture.hpp"

namespace test_http {
namespace {

using namespace std::chrono_literals;
using weft::http::BodyChunk;
using weft::http::Response;

bool eventually(const std::function<bool()>& condition) {
  for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

TEST_F(ClientTest, ALargeBodyArrivesPieceByPiece) {
  constexpr std::uint64_t kSize = 50ull << 20;
  constexpr std::size_t kMaxPiece = 1 << 20;
  auto response = fetch(*client_, request_for(server_.url("/big?bytes=" + std::to_string(kSize))));
  ASSERT_TRUE(response) << response.error().message;
  std::uint64_t received = 0;
  int pieces = 0;
  for (;;) {
    auto chunk = read_chunk(*client_, response->body, kMaxPiece);
    ASSERT_TRUE(chunk) << chunk.error().message;
    if (chunk->end) break;
    ASSERT_LE(chunk->bytes.size(), kMaxPiece);
    ASSERT_FALSE(chunk->bytes.empty());
    for (std::uint8_t byte : chunk->bytes) ASSERT_EQ(byte, pattern_byte(received++)) << "at byte " << received - 1;
    ++pieces;
  }
  EXPECT_EQ(received, kSize);
  EXPECT_GE(pieces, 50);
  // The body is closed after its end.
  auto after_end = read_chunk(*client_, response->body);
  ASSERT_FALSE(after_end);
  EXPECT_NE(after_end.error().message.find("no body"), std::string::npos);
}

TEST_F(ClientTest, CancellingABodyMidwayClosesItsConnection) {
  auto response = fetch(*client_, request_for(server_.url("/big?bytes=" + std::to_string(1ull << 40))));
  ASSERT_TRUE(response) << response.error().message;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(read_chunk(*client_, response->body));
  ASSERT_EQ(server_.open_streams(), 1);
  client_->cancel_body(response->body);
  auto after_cancel = read_chunk(*client_, response->body);
  ASSERT_FALSE(after_cancel);
  EXPECT_NE(after_cancel.error().message.find("no body"), std::string::npos);
  EXPECT_TRUE(eventually([&] { return server_.open_streams() == 0; }));
}

TEST_F(ClientTest, CancellingABodyAnswersAPendingReadWithTheEnd) {
  auto response = fetch(*client_, request_for(server_.url("/slow")));
  ASSERT_TRUE(response) << response.error().message;
  auto first = read_chunk(*client_, response->body);
  ASSERT_TRUE(first);
  EXPECT_EQ(std::string(first->bytes.begin(), first->bytes.end()), "start");
  std::promise<weft::Result<BodyChunk>> pending;
  auto answer = pending.get_future();
  client_->read_body(response->body, 1024, [&](weft::Result<BodyChunk> chunk) { pending.set_value(std::move(chunk)); });
  ASSERT_EQ(answer.wait_for(100ms), std::future_status::timeout);
  client_->cancel_body(response->body);
  ASSERT_EQ(answer.wait_for(20s), std::future_status::ready);
  auto chunk = answer.get();
  ASSERT_TRUE(chunk) << chunk.error().message;
  EXPECT_TRUE(chunk->end);
}

TEST_F(ClientTest, CancellingARequestStopsItWhereverItIs) {
  // Before it is sent: it is gone.
  auto unsent = client_->create(request_for(server_.url("/echo")));
  ASSERT_TRUE(unsent);
  client_->cancel(*unsent);
  auto never = send(*client_, *unsent);
  ASSERT_FALSE(never);
  EXPECT_NE(never.error().message.find("no request"), std::string::npos);

  // While the server keeps it waiting: the send fails.
  auto waiting = client_->create(request_for(server_.url("/hang")));
  ASSERT_TRUE(waiting);
  std::promise<weft::Result<Response>> sent;
  auto answer = sent.get_future();
  client_->send(*waiting, [&](weft::Result<Response> outcome) { sent.set_value(std::move(outcome)); });
  ASSERT_TRUE(eventually([&] { return server_.hits() == 1; }));
  client_->cancel(*waiting);
  ASSERT_EQ(answer.wait_for(20s), std::future_status::ready);
  auto outcome = answer.get();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message, "request cancelled");
  EXPECT_EQ(server_.hits(), 1);
}

TEST_F(ClientTest, OpenBodiesDoNotHoldUpOtherRequests) {
  std::vector<weft::http::BodyId> open;
  for (int i = 0; i < 8; ++i) {
    auto response = fetch(*client_, request_for(server_.url("/slow")));
    ASSERT_TRUE(response) << response.error().message;
    open.push_back(response->body);
  }
  auto echo = fetch(*client_, request_for(server_.url("/echo")));
  ASSERT_TRUE(echo) << echo.error().message;
  EXPECT_EQ(echo->status, 200);
  for (auto body : open) client_->cancel_body(body);
}

TEST_F(ClientTest, ReadsOfABodyAreCheckedOneByOne) {
  auto response = fetch(*client_, request_for(server_.url("/slow")));
  ASSERT_TRUE(response) << response.error().message;
  auto unknown = read_chunk(*client_, response->body + 1000);
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.error().message.find("no body"), std::string::npos);
  auto empty = read_chunk(*client_, response->body, 0);
  ASSERT_FALSE(empty);
  EXPECT_NE(empty.error().message.find("at least one byte"), std::string::npos);

  ASSERT_TRUE(read_chunk(*client_, response->body));  // "start"
  std::promise<weft::Result<BodyChunk>> first;
  client_->read_body(response->body, 1024, [&](weft::Result<BodyChunk> chunk) { first.set_value(std::move(chunk)); });
  auto second = read_chunk(*client_, response->body);
  ASSERT_FALSE(second);
  EXPECT_NE(second.error().message.find("already in progress"), std::string::npos);
  client_->cancel_body(response->body);
  EXPECT_TRUE(first.get_future().get().value().end);
}

TEST_F(ClientTest, StoppingTheClientAnswersEveryPendingCall) {
  auto slow = fetch(*client_, request_for(server_.url("/slow")));
  ASSERT_TRUE(slow);
  ASSERT_TRUE(read_chunk(*client_, slow->body));
  std::promise<weft::Result<BodyChunk>> read;
  client_->read_body(slow->body, 1024, [&](weft::Result<BodyChunk> chunk) { read.set_value(std::move(chunk)); });
  auto hanging = client_->create(request_for(server_.url("/hang")));
  ASSERT_TRUE(hanging);
  std::promise<weft::Result<Response>> sent;
  client_->send(*hanging, [&](weft::Result<Response> outcome) { sent.set_value(std::move(outcome)); });
  ASSERT_TRUE(eventually([&] { return server_.hits() == 2; }));
  client_.reset();
  EXPECT_TRUE(read.get_future().get().value().end);
  EXPECT_FALSE(sent.get_future().get());
}

}  // namespace
}  // namespace test_http
