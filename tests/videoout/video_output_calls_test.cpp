/*
 * Checks the VideoOut calls at two levels: the bytes of the record the dispatcher delivers, then
 * the effect end to end through a component that acts on the request. One table of cases drives
 * two of the record tests, run once against a component that keeps raw records and once against
 * instances with nothing registered behind them. An instance answers only while its
 * ComponentRegistration lives, so the tests hold the registration in scope around calls meant to
 * succeed. The end to end tests compare what the component recorded with what the caller passed or
 * got back.
 */
#include "videoout/video_output_calls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/component/component_dispatch.h"
#include "platform/component/component_registration.h"
#include "videoout/recording_video_output.h"

namespace {

using cm::ComponentInstance;
using cm::ComponentResult;

// Keeps every record it receives and answers with a fixed result, so a test sees both the record
// as the dispatcher delivered it and whether the result came back unchanged.
class CapturingComponent : public cm::Component {
 public:
  explicit CapturingComponent(ComponentResult result) : result_(result) {}
  ComponentResult call(const cm::ComponentRequest& r) override {
    // Copied, so that a test can read the records after the calls have returned.
    records.emplace_back(r.bytes().begin(), r.bytes().end());
    return result_;
  }
  std::vector<std::vector<std::uint8_t>> records;

 private:
  ComponentResult result_;
};

// Reads four bytes in host order; memcpy makes no demand on the alignment of offset. The caller
// keeps offset + 4 within the record.
std::uint32_t slotAt(const std::vector<std::uint8_t>& rec, std::size_t offset) {
  std::uint32_t v = 0;
  std::memcpy(&v, rec.data() + offset, sizeof v);
  return v;
}

// nullopt marks a slot that carries a place: a non-zero token, never the place's address.
using Slot = std::optional<std::uint32_t>;
constexpr Slot kPlace = std::nullopt;

// The storage the calls of a case point into. Each run of a case makes its own, so values left by
// one case cannot show up in the next.
struct Places {
  VideoOutEchoPortParams echo;
  std::uint32_t mode = 0, flags = 0, timeCode = 0;
  std::int32_t level = 0, time = 0, scale = 0;
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(8, 0xAB);
  // Describes two rows of 4 bytes but carries none: these cases check how the graphic's place is
  // delivered, and the capturing component never reads its rows.
  VideoOutDSKGraphic graphic{.width = 2, .height = 2, .rowBytes = 4, .pixels = {}};
};

struct RecordCase {
  std::string name;
  std::function<ComponentResult(ComponentInstance, Places&)> call;
  std::int16_t what;
  // In the order of the record, which for some calls is the reverse of the argument order.
  std::vector<Slot> slots;
  // A function and not a list, because the addresses exist only once the test has made its Places.
  std::vector<const void*> (*placeAddresses)(Places&);  // the places behind the kPlace slots, in order
};

const std::vector<RecordCase>& recordCases() {
  // Built on the first call and kept, so the returned reference stays valid for both tests that
  // walk it.
  static const std::vector<RecordCase> cases = {
      {"GetEchoPortParams", [](ComponentInstance ci, Places& p) { return VideoOutGetEchoPortParams(ci, &p.echo); },
       0x0100, {kPlace}, [](Places& p) { return std::vector<const void*>{&p.echo}; }},
      // The last argument goes first.
      {"SetTimeCode", [](ComponentInstance ci, Places&) { return VideoOutSetTimeCode(ci, 5, 7); }, 0x0101, {7, 5},
       [](Places&) { return std::vector<const void*>{}; }},
      {"SetDownstreamKeyerMode",
       [](ComponentInstance ci, Places&) { return VideoOutSetDownstreamKeyerMode(ci, 1, -2, 3); }, 0x0102,
       {1, 0xFFFFFFFEu, 3}, [](Places&) { return std::vector<const void*>{}; }},
      {"GetDownstreamKeyerMode",
       [](ComponentInstance ci, Places& p) { return VideoOutGetDownstreamKeyerMode(ci, &p.mode, &p.level, &p.flags); },
       0x0103, {kPlace, kPlace, kPlace},
       [](Places& p) { return std::vector<const void*>{&p.mode, &p.level, &p.flags}; }},
      // The first argument goes first; the graphic is a place, the second argument is 7.
      {"DownloadDSKGraphic", [](ComponentInstance ci, Places& p) { return VideoOutDownloadDSKGraphic(ci, &p.graphic, 7); },
       0x0106, {kPlace, 7}, [](Places& p) { return std::vector<const void*>{&p.graphic}; }},
      // The last argument goes first: flags, then the places of a3, a2, a1.
      {"GetCurrentFrameTime",
       [](ComponentInstance ci, Places& p) { return VideoOutGetCurrentFrameTime(ci, &p.time, &p.scale, &p.timeCode, 4); },
       0x0219, {4, kPlace, kPlace, kPlace},
       [](Places& p) { return std::vector<const void*>{&p.timeCode, &p.scale, &p.time}; }},
  };
  return cases;
}

TEST(VideoOutCalls, RecordAsTheDispatcherReceivesIt) {
  // Neither zero nor a small error number, so equality shows that the component's own answer came
  // through unchanged.
  const ComponentResult distinctive = 0x12345678;
  for (const RecordCase& c : recordCases()) {
    SCOPED_TRACE(c.name);
    auto component = std::make_shared<CapturingComponent>(distinctive);
    cm::ComponentRegistration reg(component);
    Places places;
    EXPECT_EQ(c.call(reg.instance(), places), distinctive);
    // Stops here on a mismatch, since the next line reads the first record.
    ASSERT_EQ(component->records.size(), 1u);
    const auto& rec = component->records[0];

    const std::size_t paramSize = c.slots.size() * 4;
    // A head of 4 bytes, 4 for each slot and 4 for the instance: one slot gives 12 bytes, four
    // slots give 24.
    ASSERT_EQ(rec.size(), 4 + paramSize + 4);
    // The head: flags 0, the parameter size, the request code in host order.
    std::vector<std::uint8_t> head(4);
    // The size has a single byte of the head, enough for the 16 bytes of the longest case here.
    head[1] = static_cast<std::uint8_t>(paramSize);
    // Bytes 2 and 3 hold the code: 0x0219 is 19 02 on a little-endian host and 02 19 on a
    // big-endian one.
    std::memcpy(head.data() + 2, &c.what, 2);
    EXPECT_EQ(std::vector<std::uint8_t>(rec.begin(), rec.begin() + 4), head);

    std::vector<std::uint32_t> tokens;
    for (std::size_t i = 0; i < c.slots.size(); ++i) {
      const std::uint32_t v = slotAt(rec, 4 + 4 * i);
      // Asks whether a value is expected, not whether it is non-zero; an expected 0 would still be
      // compared.
      if (c.slots[i]) {
        EXPECT_EQ(v, *c.slots[i]) << "slot " << i;
      } else {
        EXPECT_NE(v, 0u) << "slot " << i;
        tokens.push_back(v);
      }
    }
    // Place tokens are distinct and none is (the low half of) its place's address.
    const auto addresses = c.placeAddresses(places);
    // Tokens and addresses are paired by position below, so their counts must agree first.
    ASSERT_EQ(addresses.size(), tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      // A slot has 32 bits, so the address is cut to its low half before the comparison; this
      // catches a pointer merely truncated into the slot.
      EXPECT_NE(tokens[i], static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(addresses[i])));
      for (std::size_t j = 0; j < i; ++j) EXPECT_NE(tokens[i], tokens[j]);
    }
    EXPECT_EQ(slotAt(rec, 4 + paramSize), reg.instance());
  }
}

TEST(VideoOutCalls, InstanceOffsets) {
  // The instance of GetCurrentFrameTime is 20 bytes into the record, that of GetEchoPortParams 8.
  auto component = std::make_shared<CapturingComponent>(cm::noErr);
  cm::ComponentRegistration reg(component);
  Places p;
  VideoOutGetCurrentFrameTime(reg.instance(), &p.time, &p.scale, &p.timeCode, 0);
  VideoOutGetEchoPortParams(reg.instance(), &p.echo);
  ASSERT_EQ(component->records.size(), 2u);
  // Four slots of 4 after the 4-byte head put the instance at 4 + 16 = 20 and the end at 24; a
  // single slot puts them at 8 and 12.
  EXPECT_EQ(component->records[0].size(), 24u);
  EXPECT_EQ(slotAt(component->records[0], 20), reg.instance());
  EXPECT_EQ(component->records[1].size(), 12u);
  EXPECT_EQ(slotAt(component->records[1], 8), reg.instance());
}

TEST(VideoOutCalls, UnregisteredInstanceGivesBadComponentInstance) {
  ComponentInstance ended = 0;
  {
    // The registration ends with this block, leaving in `ended` a value that was valid a moment
    // ago.
    cm::ComponentRegistration reg(std::make_shared<RecordingVideoOutput>());
    ended = reg.instance();
  }
  for (const RecordCase& c : recordCases()) {
    // Two ways to be invalid: zero, and an instance whose registration is over. Both must be
    // refused by every call of the table.
    for (ComponentInstance ci : {ComponentInstance{0}, ended}) {
      Places places;
      EXPECT_EQ(c.call(ci, places), cm::badComponentInstance) << c.name << " " << ci;
      EXPECT_EQ(places.mode, 0u);
      EXPECT_EQ(places.time, 0);
    }
  }
}

// ---- End to end through the recording component ----

class RecordingVideoOutputTest : public ::testing::Test {
 protected:
  // Order matters: the registration needs the component and the instance comes from the
  // registration. Destruction runs backwards, so the registration ends before the fixture lets go
  // of the component.
  std::shared_ptr<RecordingVideoOutput> vo = std::make_shared<RecordingVideoOutput>();
  cm::ComponentRegistration reg{vo};
  ComponentInstance ci = reg.instance();
};

TEST_F(RecordingVideoOutputTest, KeyerModeSetIsTheKeyerModeGot) {
  // The negative level travels in a 32-bit slot, as 0xFFFF8000, and must come back as -32768.
  ASSERT_EQ(VideoOutSetDownstreamKeyerMode(ci, 2, -0x8000, 0x11), cm::noErr);
  // Looked at in the component before it is read back, so that matching mistakes in the set and
  // get calls cannot cancel out.
  EXPECT_EQ(vo->keyerMode(), (RecordingVideoOutput::KeyerMode{2, -0x8000, 0x11}));
  std::uint32_t mode = 0, flags = 0;
  std::int32_t level = 0;
  ASSERT_EQ(VideoOutGetDownstreamKeyerMode(ci, &mode, &level, &flags), cm::noErr);
  EXPECT_EQ(mode, 2u);
  EXPECT_EQ(level, -0x8000);
  EXPECT_EQ(flags, 0x11u);
}

TEST_F(RecordingVideoOutputTest, MissingPlacesAreRefusedAndNothingIsFilledIn) {
  ASSERT_EQ(VideoOutSetDownstreamKeyerMode(ci, 2, 3, 4), cm::noErr);
  // 99 differs from everything the component holds here, so a write into any of these places would
  // show.
  std::uint32_t mode = 99, flags = 99, timeCode = 99;
  std::int32_t time = 99, scale = 99;
  // Only the middle place is missing, yet the two good ones must stay untouched: the places are
  // checked before the first is filled.
  EXPECT_EQ(VideoOutGetDownstreamKeyerMode(ci, &mode, nullptr, &flags), cm::paramErr);
  EXPECT_EQ(mode, 99u);
  EXPECT_EQ(flags, 99u);
  EXPECT_EQ(VideoOutGetCurrentFrameTime(ci, &time, &scale, nullptr, 0), cm::paramErr);
  EXPECT_EQ(VideoOutGetCurrentFrameTime(ci, nullptr, &scale, &timeCode, 0), cm::paramErr);
  EXPECT_EQ(time, 99);
  EXPECT_EQ(scale, 99);
  EXPECT_EQ(timeCode, 99u);
  // The refused calls passed flags 0, so only an absent value tells that they recorded nothing.
  EXPECT_FALSE(vo->frameTimeFlags().has_value());
  EXPECT_EQ(VideoOutGetEchoPortParams(ci, nullptr), cm::paramErr);
  EXPECT_EQ(VideoOutDownloadDSKGraphic(ci, nullptr, 0), cm::paramErr);
  EXPECT_FALSE(vo->graphic().has_value());
}

TEST_F(RecordingVideoOutputTest, TimeCodeIsRecordedAndCarriedByTheFrameTime) {
  std::int32_t time = 0, scale = 0;
  std::uint32_t timeCode = 0;
  vo->setFrameTime({.time = 3003, .timeScale = 30000});
  // Before any timecode is set the frame carries none.
  ASSERT_EQ(VideoOutGetCurrentFrameTime(ci, &time, &scale, &timeCode, 0), cm::noErr);
  // timeCode started at 0, so this value was written by the call and not left over.
  EXPECT_EQ(timeCode, 0xFFFFFFFFu);

  ASSERT_EQ(VideoOutSetTimeCode(ci, 0x01000000, 0xCAFE), cm::noErr);
  ASSERT_TRUE(vo->timeCode().has_value());
  // The two arguments travel in reverse order in the record; different values here would reveal a
  // swap.
  EXPECT_EQ(vo->timeCode()->timeCode, 0x01000000u);
  EXPECT_EQ(vo->timeCode()->userBits, 0xCAFEu);

  ASSERT_EQ(VideoOutGetCurrentFrameTime(ci, &time, &scale, &timeCode, 6), cm::noErr);
  EXPECT_EQ(time, 3003);
  EXPECT_EQ(scale, 30000);
  EXPECT_EQ(timeCode, 0x01000000u);
  // An empty optional never equals a value, so this also checks that the flags were recorded.
  EXPECT_EQ(vo->frameTimeFlags(), 6u);
}

TEST_F(RecordingVideoOutputTest, EchoPortParamsAreFilledIn) {
  // Four different values, so a field filled from another would show. The rate is 25 << 16 =
  // 1638400, too large for 16 bits.
  const VideoOutEchoPortParams given{.width = 1920, .height = 1080, .pixelFormat = 0x76323130, .refreshRate = 25 << 16};
  vo->setEchoPortParams(given);
  VideoOutEchoPortParams got;
  ASSERT_EQ(VideoOutGetEchoPortParams(ci, &got), cm::noErr);
  EXPECT_EQ(got.width, 1920);
  EXPECT_EQ(got.height, 1080);
  EXPECT_EQ(got.pixelFormat, 0x76323130u);
  EXPECT_EQ(got.refreshRate, 25 << 16);
}

TEST_F(RecordingVideoOutputTest, GraphicIsCopiedOnlyWhenItsRowsLieWithinItsBytes) {
  std::vector<std::uint8_t> pixels(12);
  // Bytes 1 to 12, all different and none zero, so a shifted or zero-filled copy cannot pass.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i + 1);
  struct Case {
    std::int32_t width, height, rowBytes;
    std::size_t given;  // bytes of `pixels` handed over
    ComponentResult expected;
    std::size_t kept;   // bytes recorded on success
  };
  // A graphic is accepted when no dimension is negative and height * rowBytes is at most `given`:
  // 3 * 4 = 12 fits 12 bytes but not 11, and 4 * 4 = 16 does not fit 12. In the last case the
  // product cut to 32 bits would be 1, which would seem to fit.
  const Case cases[] = {
      {1, 3, 4, 12, cm::noErr, 12},   // exactly fits
      {1, 2, 4, 12, cm::noErr, 8},    // only the rows are kept
      {0, 0, 0, 0, cm::noErr, 0},     // an empty graphic
      {1, 4, 4, 12, cm::paramErr, 0}, // a row past the bytes
      {1, 3, 4, 11, cm::paramErr, 0},
      {-1, 1, 4, 12, cm::paramErr, 0},
      {1, 1, -4, 12, cm::paramErr, 0},
      {1, -1, 4, 12, cm::paramErr, 0},
      {1, 0x7FFFFFFF, 0x7FFFFFFF, 12, cm::paramErr, 0},  // the product must not wrap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " rowBytes " << c.rowBytes << " of " << c.given);
    // A new component for each case, since a graphic kept from an earlier one would hide a refusal
    // that still recorded something.
    auto fresh = std::make_shared<RecordingVideoOutput>();
    cm::ComponentRegistration r(fresh);
    const VideoOutDSKGraphic g{.width = c.width, .height = c.height, .rowBytes = c.rowBytes,
                               .pixels = std::span<const std::uint8_t>(pixels.data(), c.given)};
    EXPECT_EQ(VideoOutDownloadDSKGraphic(r.instance(), &g, 0x5), c.expected);
    if (c.expected != cm::noErr) {
      EXPECT_FALSE(fresh->graphic().has_value());
      continue;
    }
    ASSERT_TRUE(fresh->graphic().has_value());
    // With 2 rows of 4 bytes, the first 8 of the 12 bytes given are kept.
    EXPECT_EQ(fresh->graphic()->pixels, std::vector<std::uint8_t>(pixels.begin(), pixels.begin() + c.kept));
    EXPECT_EQ(fresh->graphic()->flags, 0x5u);
    EXPECT_EQ(fresh->graphic()->width, c.width);
    EXPECT_EQ(fresh->graphic()->height, c.height);
    EXPECT_EQ(fresh->graphic()->rowBytes, c.rowBytes);
  }
}

TEST_F(RecordingVideoOutputTest, UnknownRequestCodeIsBadSelector) {
  // Built by hand, because the typed calls cannot produce a wrong code or a wrong slot count.
  cm::ComponentCallRecord<1> r;
  r.what = 0x0104;
  r.instance = ci;
  EXPECT_EQ(cm::CallComponentDispatch(&r), cm::badComponentSelector);
  // A known code with the wrong number of slots is refused, and the record is still kept.
  cm::ComponentCallRecord<1> shortKeyer;
  shortKeyer.what = kVideoOutSetDownstreamKeyerModeSelect;
  shortKeyer.instance = ci;
  EXPECT_EQ(cm::CallComponentDispatch(&shortKeyer), cm::paramErr);
  EXPECT_EQ(vo->lastRecord().size(), sizeof shortKeyer);
}

}  // namespace
