// The read-ahead of one response body, driven by hand: reads start and complete when the test says.
#include <gtest/gtest.h>

#include <memory>

#include <deque>
#include <optional>
#include <string>

#include "net/body_pump.hpp"

namespace {

using weft::Result;
using weft::http::BodyChunk;
using weft::http::BodyPiece;
using weft::http::BodyPump;
using weft::http::Bytes;
using weft::http::ReadCallback;

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

class Pump : public ::testing::Test {
 protected:
  // The reads that the pump started and that have not completed yet.
  std::deque<ReadCallback> reads_;
  int started_ = 0;
  bool client_running_ = true;
  std::shared_ptr<BodyPump> pump_ = BodyPump::create(
      [this](ReadCallback done) {
        if (!client_running_) return false;
        ++started_;
        reads_.push_back(std::move(done));
        return true;
      },
      /*read_ahead=*/10);

  void complete(Result<BodyChunk> chunk) {
    ASSERT_FALSE(reads_.empty());
    auto done = std::move(reads_.front());
    reads_.pop_front();
    done(std::move(chunk));
  }
  void arrive(std::string_view text) { complete(BodyChunk{bytes(text), false}); }
  void end() { complete(BodyChunk{{}, true}); }

  // What one take answers right now, if anything.
  std::optional<Result<BodyPiece>> take() {
    // A take that is not answered now is answered later, after this function has returned.
    auto answer = std::make_shared<std::optional<Result<BodyPiece>>>();
    pump_->take([answer](Result<BodyPiece> piece) { *answer = std::move(piece); });
    return *answer;
  }
};

TEST_F(Pump, ReadsOnlyOnceAskedThenJoinsWhatArrivedAndEnds) {
  EXPECT_EQ(started_, 0);
  std::optional<Result<BodyPiece>> first;
  pump_->take([&](Result<BodyPiece> piece) { first = std::move(piece); });
  EXPECT_FALSE(first);
  arrive("ab");  // answers the waiting take and reads on
  ASSERT_TRUE(first && *first && **first);
  EXPECT_EQ(***first, bytes("ab"));
  arrive("cd");
  arrive("ef");
  end();
  auto joined = take();
  ASSERT_TRUE(joined && *joined && **joined);
  EXPECT_EQ(***joined, bytes("cdef"));
  for (int i = 0; i < 2; ++i) {  // the end, and again the end
    auto last = take();
    ASSERT_TRUE(last && *last);
    EXPECT_FALSE(**last);
  }
  EXPECT_EQ(started_, 4);
}

TEST_F(Pump, ReadAheadStopsAtItsLimitAndResumesWhenTaken) {
  take();
  arrive("0123456789");  // the waiting take gets it
  arrive("0123456789");  // buffered: the limit is reached, no further read
  EXPECT_EQ(started_, 2);
  EXPECT_TRUE(reads_.empty());
  auto piece = take();
  ASSERT_TRUE(piece && *piece && **piece);
  EXPECT_EQ((**piece)->size(), 10u);
  EXPECT_EQ(started_, 3);
}

TEST_F(Pump, AnErrorComesAfterTheBytesBeforeIt) {
  take();
  arrive("x");
  arrive("yz");
  complete(weft::fail("connection reset"));
  auto piece = take();
  ASSERT_TRUE(piece && *piece && **piece);
  EXPECT_EQ(***piece, bytes("yz"));
  auto error = take();
  ASSERT_TRUE(error && !*error);
  EXPECT_EQ(error->error().message, "connection reset");
  auto after = take();
  ASSERT_TRUE(after && *after);
  EXPECT_FALSE(**after);
}

TEST_F(Pump, CloseAnswersAWaitingTakeWithTheEndAndReadsNoMore) {
  std::optional<Result<BodyPiece>> waiting;
  pump_->take([&](Result<BodyPiece> piece) { waiting = std::move(piece); });
  pump_->close();
  ASSERT_TRUE(waiting && *waiting);
  EXPECT_FALSE(**waiting);
  arrive("late");  // the read in flight completes; its bytes are dropped
  auto after = take();
  ASSERT_TRUE(after && *after);
  EXPECT_FALSE(**after);
  EXPECT_EQ(started_, 1);
}

TEST_F(Pump, OneTakeAtATime) {
  take();
  auto second = take();
  ASSERT_TRUE(second && !*second);
  EXPECT_EQ(second->error().message, "a read of this body is already in progress");
}

TEST_F(Pump, AStoppedClientFailsTheRead) {
  client_running_ = false;
  auto answer = take();
  ASSERT_TRUE(answer && !*answer);
  EXPECT_EQ(answer->error().message, "the HTTP client has stopped");
}

}  // namespace
