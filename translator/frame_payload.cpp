/*
 * Decides whether a movie's samples can each fill a DPX file under one shared header, and words
 * the reason when they cannot. One check weighs a sample's byte count against the codec's frame
 * size and the header's 32-bit limit; another compares the video's sample descriptions with each
 * other. Both give none when nothing is wrong. A separate helper trims movie service errors down
 * to the part a user needs.
 */
#include "translator/frame_payload.h"

#include <cstring>
#include <string_view>

#include "dpx/DPXHeader.h"
#include "dpx/header_template.h"
#include "dpx/sample_form.h"

namespace translator {
namespace {

struct Shape {
  qt::OSType codec = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The handle starts at zero bytes, so a call that fills in nothing is caught by the size test.
// Only the fixed part of the description is copied out; extensions after it are ignored. Indexes
// start at 1.
std::optional<Shape> shapeOf(qt::Media video, long index) {
  qt::OwnedHandle h = qt::NewHandle(0);
  if (!h) return std::nullopt;
  qt::GetMediaSampleDescription(video, index, h.get());
  if (qt::GetHandleSize(h.get()) < static_cast<long>(sizeof(qt::ImageDescription))) return std::nullopt;
  qt::ImageDescription id;
  {
    const qt::HandleLock lock(h.get());
    std::memcpy(&id, h->data(), sizeof id);
  }
  return Shape{id.cType, id.width, id.height};
}

std::string describe(const Shape& s) {
  return dpx::FourCCText(s.codec) + " " + std::to_string(s.width) + "x" + std::to_string(s.height);
}

}  // namespace

std::optional<std::string> FrameProblem(const MyMovie& movie, std::uint64_t sampleBytes) {
  const Shape shape{movie.codecType(), dpx::FrameDimensionToU32(movie.frameSize().width),
                    dpx::FrameDimensionToU32(movie.frameSize().height)};
  const auto needed =
      dpx::CodecPayloadSize(shape.codec, static_cast<std::int16_t>(movie.depth()), shape.width, shape.height);
  // A codec without a computable frame size skips this test, and a sample longer than needed
  // passes.
  if (needed && sampleBytes < *needed)
    return "its sample holds " + std::to_string(sampleBytes) + " bytes, a " + describe(shape) + " frame takes " +
           std::to_string(*needed);
  constexpr std::uint64_t kMaxDpxFile = 0xFFFFFFFF;
  // The header size is taken from the limit, not added to sampleBytes, so the comparison cannot
  // wrap around.
  if (sampleBytes > kMaxDpxFile - kDPXHeaderSize)
    return "its DPX file of " + std::to_string(sampleBytes + kDPXHeaderSize) +
           " bytes would pass the 4 GiB a DPX header can give as its size";
  return std::nullopt;
}

std::optional<std::string> DescriptionMismatch(qt::Media video) {
  const long count = video ? qt::GetMediaSampleDescriptionCount(video) : 0;
  // A null media counts as having no descriptions, and fewer than two cannot disagree.
  if (count < 2) return std::nullopt;
  const auto first = shapeOf(video, 1);
  for (long i = 2; i <= count; ++i) {
    const auto other = shapeOf(video, i);
    if (!first || !other) return "sample description " + std::to_string(i) + " of the video cannot be read";
    if (other->codec != first->codec || other->width != first->width || other->height != first->height)
      return "sample description " + std::to_string(i) + " of the video (" + describe(*other) +
             ") differs from description 1 (" + describe(*first) + ")";
  }
  return std::nullopt;
}

// Both prefixes are cut in turn: "GetMediaSampleLocation: sample 3: sample: no data" first becomes
// "sample: no data", then "no data".
std::string SampleFailureReason(const std::string& text) {
  std::string_view reason = text;
  constexpr std::string_view kSample = ": sample ";
  if (const std::size_t at = reason.find(kSample); at != std::string_view::npos) {
    std::size_t end = at + kSample.size();
    while (end < reason.size() && reason[end] >= '0' && reason[end] <= '9') ++end;
    // Digits and a following colon are both required, so a message that merely says ": sample lies
    // outside" stays whole.
    if (end > at + kSample.size() && reason.substr(end, 2) == ": ") reason.remove_prefix(end + 2);
  }
  if (reason.substr(0, 8) == "sample: ") reason.remove_prefix(8);
  if (reason.empty()) return "the movie cannot give its sample";
  return std::string(reason);
}

}  // namespace translator
