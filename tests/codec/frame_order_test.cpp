#include "codec/frame_order.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using codec::FrameOrder;

// The outcomes as text: "3" for a picture of frame 3, "3!reason" for a failure.
std::vector<std::string> Texts(const std::deque<FrameOrder::Outcome>& outcomes) {
  std::vector<std::string> out;
  for (const auto& o : outcomes) out.push_back(std::to_string(o.frame) + (o.picture ? "" : "!" + o.error));
  return out;
}

TEST(FrameOrder, PicturesInSampleOrderNameTheirFrames) {
  FrameOrder order(false);
  std::deque<FrameOrder::Outcome> out;
  for (int f : {0, 1, 2, 3, 4}) order.sent(f);
  order.picture(0, "", &out);
  order.failed("Invalid data found when processing input");  // for frame 1, said late
  order.picture(2, "", &out);
  order.picture(3, "damaged", &out);
  order.finished(&out);
  EXPECT_EQ(Texts(out), (std::vector<std::string>{"0", "1!Invalid data found when processing input", "2", "3!damaged",
                                                  "4!the decoder gave no picture for it"}));
  EXPECT_EQ(order.inFlight(), 0u);
}

TEST(FrameOrder, FramesLeftOutBySenderKeepTheirNumbers) {
  FrameOrder order(false);
  std::deque<FrameOrder::Outcome> out;
  for (int f : {0, 2, 5}) order.sent(f);
  order.picture(0, "", &out);
  order.picture(5, "", &out);
  EXPECT_EQ(Texts(out), (std::vector<std::string>{"0", "2!the decoder gave no picture for it", "5"}));
}

TEST(FrameOrder, APictureNoFrameInFlightClaimsIsDropped) {
  FrameOrder order(false);
  std::deque<FrameOrder::Outcome> out;
  order.sent(0);
  order.sent(1);
  order.picture(0, "", &out);
  order.picture(0, "", &out);  // a second picture of the same sample
  order.picture(7, "", &out);  // a number never sent
  EXPECT_EQ(Texts(out), (std::vector<std::string>{"0"}));
  EXPECT_EQ(order.inFlight(), 1u);
  order.picture(std::nullopt, "", &out);  // no number: the oldest frame in flight
  EXPECT_EQ(Texts(out), (std::vector<std::string>{"0", "1"}));
}

TEST(FrameOrder, ReorderingStreamsNumberPicturesInTheOrderTheyCome) {
  FrameOrder order(true);
  std::deque<FrameOrder::Outcome> out;
  for (int f : {0, 1, 2, 3}) order.sent(f);
  // Decoding order I P B B shows as I B B P: the numbers carried say decoding order, not the frame.
  order.picture(0, "", &out);
  order.picture(2, "", &out);
  order.picture(3, "concealed", &out);
  order.picture(1, "", &out);
  EXPECT_EQ(Texts(out), (std::vector<std::string>{"0", "1", "2!concealed", "3"}));
}

TEST(FrameOrder, AReorderingStreamThatLosesAPictureFailsEveryFrameAfter) {
  FrameOrder order(true);
  std::deque<FrameOrder::Outcome> out;
  for (int f : {0, 1, 2}) order.sent(f);
  order.picture(0, "", &out);
  order.failed("Invalid data found when processing input");
  order.picture(2, "", &out);
  order.sent(3);
  order.picture(3, "", &out);
  order.finished(&out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_TRUE(out[0].picture);
  for (std::size_t i = 1; i < out.size(); ++i) {
    EXPECT_FALSE(out[i].picture) << i;
    EXPECT_EQ(out[i].frame, static_cast<std::int64_t>(i));
    EXPECT_NE(out[i].error.find("cannot be told"), std::string::npos) << out[i].error;
  }
}

}  // namespace
