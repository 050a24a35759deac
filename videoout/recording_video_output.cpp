/*
 * Plays the part of a video output device in memory. Every request enters through call, which
 * takes the lock, keeps the raw record and picks a private handler by the request code; the
 * handler checks its arguments before it changes or fills in anything. What the set requests store
 * is read back by the get requests and by the public accessors, which return copies made under the
 * same lock. The handlers run with that lock held and must not call the public methods, since
 * std::mutex cannot be locked twice by one thread.
 */
#include "videoout/recording_video_output.h"

#include <bit>
#include <limits>

void RecordingVideoOutput::setFrameTime(FrameTime t) {
  std::lock_guard g(lock_);
  frameTime_ = t;
}

void RecordingVideoOutput::setEchoPortParams(const VideoOutEchoPortParams& p) {
  std::lock_guard g(lock_);
  echoPort_ = p;
}

RecordingVideoOutput::KeyerMode RecordingVideoOutput::keyerMode() const {
  std::lock_guard g(lock_);
  return keyer_;
}

std::optional<RecordingVideoOutput::Graphic> RecordingVideoOutput::graphic() const {
  std::lock_guard g(lock_);
  return graphic_;
}

std::optional<RecordingVideoOutput::TimeCode> RecordingVideoOutput::timeCode() const {
  std::lock_guard g(lock_);
  return timeCode_;
}

std::optional<std::uint32_t> RecordingVideoOutput::frameTimeFlags() const {
  std::lock_guard g(lock_);
  return frameTimeFlags_;
}

std::vector<std::uint8_t> RecordingVideoOutput::lastRecord() const {
  std::lock_guard g(lock_);
  return lastRecord_;
}

cm::ComponentResult RecordingVideoOutput::call(const cm::ComponentRequest& request) {
  std::lock_guard g(lock_);
  const auto bytes = request.bytes();
  // Done before the code is looked at, so a request refused below still replaces the last record.
  lastRecord_.assign(bytes.begin(), bytes.end());
  switch (request.what()) {
    case kVideoOutGetEchoPortParamsSelect: return getEchoPortParams(request);
    case kVideoOutSetTimeCodeSelect: return setTimeCode(request);
    case kVideoOutSetDownstreamKeyerModeSelect: return setKeyerMode(request);
    case kVideoOutGetDownstreamKeyerModeSelect: return getKeyerMode(request);
    case kVideoOutDownloadDSKGraphicSelect: return downloadGraphic(request);
    case kVideoOutGetCurrentFrameTimeSelect: return getCurrentFrameTime(request);
    default: return cm::badComponentSelector;
  }
}

cm::ComponentResult RecordingVideoOutput::getEchoPortParams(const cm::ComponentRequest& r) {
  // Gives nothing when the record's size does not fit the slot count; the other handlers rely on
  // the same test.
  const auto s = r.slots<1>();
  if (!s) return cm::paramErr;
  auto* params = r.output<VideoOutEchoPortParams>((*s)[0]);
  if (params == nullptr) return cm::paramErr;
  *params = echoPort_;
  return cm::noErr;
}

cm::ComponentResult RecordingVideoOutput::setTimeCode(const cm::ComponentRequest& r) {
  const auto s = r.slots<2>();  // userBits, timeCode
  if (!s) return cm::paramErr;
  // The user bits come first in the record, the reverse of VideoOutSetTimeCode's arguments.
  timeCode_ = TimeCode{.timeCode = (*s)[1], .userBits = (*s)[0]};
  return cm::noErr;
}

cm::ComponentResult RecordingVideoOutput::setKeyerMode(const cm::ComponentRequest& r) {
  const auto s = r.slots<3>();  // mode, level, flags
  if (!s) return cm::paramErr;
  // The slot is unsigned; the cast brings back the sign, so 0xFFFFFFFF becomes level -1.
  keyer_ = KeyerMode{.mode = (*s)[0], .level = std::bit_cast<std::int32_t>((*s)[1]), .flags = (*s)[2]};
  return cm::noErr;
}

cm::ComponentResult RecordingVideoOutput::getKeyerMode(const cm::ComponentRequest& r) {
  const auto s = r.slots<3>();
  if (!s) return cm::paramErr;
  auto* mode = r.output<std::uint32_t>((*s)[0]);
  auto* level = r.output<std::int32_t>((*s)[1]);
  auto* flags = r.output<std::uint32_t>((*s)[2]);
  // All three places are checked before the first write, so a refused request leaves the caller's
  // values as they were.
  if (mode == nullptr || level == nullptr || flags == nullptr) return cm::paramErr;
  *mode = keyer_.mode;
  *level = keyer_.level;
  *flags = keyer_.flags;
  return cm::noErr;
}

cm::ComponentResult RecordingVideoOutput::downloadGraphic(const cm::ComponentRequest& r) {
  const auto s = r.slots<2>();  // graphic, flags
  if (!s) return cm::paramErr;
  const auto* graphic = r.input<VideoOutDSKGraphic>((*s)[0]);
  // Negative sizes must go before the casts below, where a rowBytes of -1 would turn into a huge
  // unsigned number.
  if (graphic == nullptr || graphic->width < 0 || graphic->height < 0 || graphic->rowBytes < 0) return cm::paramErr;
  // The rows must lie within the bytes given; the product cannot overflow in 64 bits.
  const auto needed = static_cast<std::uint64_t>(graphic->rowBytes) * static_cast<std::uint64_t>(graphic->height);
  // With rowBytes 8 and height 2, 16 bytes are needed; bytes beyond them are accepted but not
  // copied.
  if (needed > graphic->pixels.size()) return cm::paramErr;
  // The pixels are copied, so the caller's buffer is not needed after the call. The copy is
  // complete before graphic_ is replaced, so a failed allocation leaves the earlier graphic in
  // place.
  Graphic copy{.width = graphic->width,
               .height = graphic->height,
               .rowBytes = graphic->rowBytes,
               .pixels = std::vector<std::uint8_t>(graphic->pixels.begin(),
                                                   graphic->pixels.begin() + static_cast<std::ptrdiff_t>(needed)),
               .flags = (*s)[1]};
  graphic_ = std::move(copy);
  return cm::noErr;
}

cm::ComponentResult RecordingVideoOutput::getCurrentFrameTime(const cm::ComponentRequest& r) {
  const auto s = r.slots<4>();  // flags, timeCode, timeScale, time
  if (!s) return cm::paramErr;
  auto* timeCode = r.output<std::uint32_t>((*s)[1]);
  auto* timeScale = r.output<std::int32_t>((*s)[2]);
  auto* time = r.output<std::int32_t>((*s)[3]);
  if (timeCode == nullptr || timeScale == nullptr || time == nullptr) return cm::paramErr;
  // Recorded only once the places are known to be good. The flags do not affect the answer.
  frameTimeFlags_ = (*s)[0];
  *time = frameTime_.time;
  *timeScale = frameTime_.timeScale;
  // The frame on output carries the timecode last set; all bits set when none was.
  *timeCode = timeCode_ ? timeCode_->timeCode : std::numeric_limits<std::uint32_t>::max();
  return cm::noErr;
}
