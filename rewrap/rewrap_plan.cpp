#include "rewrap/rewrap_plan.h"

#include <algorithm>
#include <cstring>

#include "dpx/movie_header.h"
#include "dpx/sample_form.h"

namespace rewrap {
namespace {

// DPX marks a field that nobody filled in with all bits set.
constexpr std::uint32_t kUndefined32 = 0xFFFFFFFF;
constexpr std::uint32_t kMaxDimension = 32767;  // a sample description's width and height are 16-bit

// Returns false so that a caller can give its reason and leave in one statement; a null problem
// drops the text.
bool fail(std::string* problem, std::string text) {
  if (problem) *problem = std::move(text);
  return false;
}

// Compares bits, not values: all ones read as a float is a NaN, which equals nothing, itself
// included, so == could not find it.
bool defined(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits != kUndefined32;
}

// The movie's colour code that the conversion writes as this DPX code: the inverse of its table.
std::uint16_t movieCodeOf(DPX_U8 dpxCode, DPX_U8 (*toDpx)(std::uint16_t)) {
  if (dpxCode == 0 || dpxCode == 0xFF) return 2;  // user-defined or undefined: unknown
  // The search goes upwards, so where several movie codes share one DPX code the lowest wins; a
  // code without a match ends at 2 as well.
  for (std::uint16_t code = 1; code < 256; ++code)
    if (toDpx(code) == dpxCode) return code;
  return 2;
}

// The colour of the header's transfer and colorimetric codes; the matrix follows the primaries (an
// RGB payload has none of its own, but players pick their conversion by it).
std::optional<ColourParameters> colourOf(const DPXImageElementHeader& e) {
  ColourParameters c;
  c.transfer = movieCodeOf(e.transferCharacteristic, dpx::TransferCharacteristicOf);
  c.primaries = movieCodeOf(e.colorimetricSpec, dpx::ColorimetricOf);
  // Primaries 1 (BT.709) take matrix 1, primaries 5 and 6 (the BT.601 pair) take matrix 6, and
  // others, 9 for instance, take 2, unspecified.
  c.matrix = c.primaries == 1 ? 1 : (c.primaries == 5 || c.primaries == 6) ? 6 : 2;
  // The matrix needs no test, being 2 whenever the primaries are. If just one of the two codes is
  // known, the extension is still made.
  if (c.transfer == 2 && c.primaries == 2) return std::nullopt;
  return c;
}

// An interlace value other than 0 or 1, such as an unfilled 0xFF, matches no case and gives no
// extension.
std::optional<FieldInfo> fieldsOf(const DPXVideoInfoHeader& v) {
  if (v.interlace == 0) return FieldInfo{1, 0};
  if (v.interlace == 1 && v.fieldNum == 1) return FieldInfo{2, 1};  // upper field first
  if (v.interlace == 1 && v.fieldNum == 2) return FieldInfo{2, 6};  // lower field first
  return std::nullopt;                                              // interlaced in an unknown order, or not said
}

// A ratio needs both halves, so one zero or unfilled value drops the extension; 1:1 is kept, not
// left out.
std::optional<PixelAspect> aspectOf(const DPXImageSourceInfoHeader& s) {
  if (s.hPixelAspect == 0 || s.vPixelAspect == 0 || s.hPixelAspect == kUndefined32 || s.vPixelAspect == kUndefined32)
    return std::nullopt;
  return PixelAspect{s.hPixelAspect, s.vPixelAspect};
}

bool chooseCodec(const std::string& firstPath, const RewrapOptions& options, RewrapPlan& p, std::string* problem) {
  std::string why;
  std::optional<dpx::StoredCodec> codec;
  // The depth the files record goes with the codec they record.
  const std::optional<dpx::RecordedVideo> recorded = dpx::RecordedVideoOf(p.first);
  if (options.codec) {
    p.codecFrom = "--codec";
    codec = dpx::CodecNamed(*options.codec, p.first, &why,
                            recorded && recorded->codec == *options.codec ? recorded->depth : 0);
  } else if (recorded) {
    p.codecFrom = "the files' header";
    // The description is believed only where the image form agrees with it (at the depth it records).
    if (dpx::HeaderFormFitsCodec(recorded->codec, p.first, &why, recorded->depth)) {
      codec = dpx::CodecNamed(recorded->codec, p.first, &why, recorded->depth);
    } else {
      why += "; name the codec the files hold with --codec";
    }
  } else {
    p.codecFrom = "the image form";
    codec = dpx::CodecForForm(p.first, &why);
    if (!codec) why += "; name the codec the files hold with --codec";
  }
  if (!codec) return fail(problem, firstPath + ": " + why);
  p.codec = *codec;
  if (p.codec.codec == dpx::FourCC("raw ") && p.codec.depth <= 8)
    p.warnings.push_back(firstPath + ": " + std::to_string(p.codec.depth) +
                         "-bit raw frames index a palette, which DPX files do not keep; the movie gets the default one");
  if (p.codec.frameBytes != 0 && p.first.payloadSize != p.codec.frameBytes)
    return fail(problem, firstPath + ": " + std::to_string(p.first.payloadSize) + " bytes of image data, a " +
                             std::to_string(p.width) + "x" + std::to_string(p.height) + " " +
                             dpx::FourCCText(p.codec.codec) + " frame has " + std::to_string(p.codec.frameBytes));
  return true;
}

bool chooseRate(const std::string& firstPath, const RewrapOptions& options, RewrapPlan& p, std::string* problem) {
  if (options.rate) {
    p.rate = *options.rate;
    p.rateFrom = "--rate";
    return true;
  }
  const DPXHeader& h = p.first.header;
  // Testing for an unfilled field first keeps the all-ones NaN away from FrameRateFromValue.
  const auto film = defined(h.filmInfo.frameRate) ? FrameRateFromValue(h.filmInfo.frameRate) : std::nullopt;
  const auto tv = defined(h.videoInfo.tSampleRate) ? FrameRateFromValue(h.videoInfo.tSampleRate) : std::nullopt;
  if (film) {
    p.rate = *film;
    p.rateFrom = "the header's frame rate";
  } else if (tv) {
    p.rate = *tv;
    p.rateFrom = "the header's temporal sampling rate";
  } else if (options.needRate) {
    return fail(problem,
                firstPath + ": the header gives no frame rate; say it with --rate (24, 25, 29.97, 30000/1001)");
  } else {
    // A rate with num 0 is the mark by which chooseStart knows that there is none.
    p.rate = {};
  }
  return true;
}

bool chooseStart(const std::string& firstPath, const RewrapOptions& options, RewrapPlan& p, std::string* problem) {
  std::string why;
  const std::uint32_t labels = p.rate.num == 0 ? 0 : static_cast<std::uint32_t>(p.rate.labels());
  if (labels == 0) {
    p.start = options.timecode ? options.timecode : timecode::LabelOfWord(p.first.header.videoInfo.timeCode, 0);
    if (p.start) p.startFrom = options.timecode ? "--timecode" : "the first file's header";
    return true;
  }
  if (options.timecode) {
    if (!timecode::LabelFits(*options.timecode, labels, &why)) return fail(problem, "--timecode: " + why);
    p.start = options.timecode;
    p.startFrom = "--timecode";
    return true;
  }
  // The word's own flag says drop-frame or not, at any rate; above 30 labels a second its frames
  // digits count frame pairs.
  const std::uint32_t word = p.first.header.videoInfo.timeCode;
  const std::optional<timecode::Label> label = timecode::LabelOfWord(word, labels);
  if (!label) {
    if (word != kUndefined32)
      p.warnings.push_back(firstPath + ": the header's timecode is not a label; the movie gets no timecode track");
    return true;
  }
  if (!timecode::LabelFits(*label, labels, &why)) {
    p.warnings.push_back(firstPath + ": the header's timecode " + label->text() + " does not fit the rate (" + why +
                         "); the movie gets no timecode track");
    return true;
  }
  p.start = label;
  p.startFrom = "the first file's header";
  return true;
}

// The input device name up to its NUL, when it is printable text: the reel it was shot on.
std::string reelOf(const DPXImageSourceInfoHeader& s) {
  const std::string name(s.inputDeviceName, strnlen(s.inputDeviceName, sizeof s.inputDeviceName));
  const bool text = std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
  return text ? name : std::string();
}

}  // namespace

bool PlanRewrap(const std::string& input, const RewrapOptions& options, RewrapPlan* plan, std::string* problem) {
  RewrapPlan p;
  if (!FindSequence(input, options.allowGaps, &p.files, problem)) return false;
  const std::string firstPath = p.files.pathOf(p.files.firstNumber());
  std::string why;
  if (!dpx::ReadHeaderFile(firstPath, &p.first, &why)) return fail(problem, firstPath + ": " + why);
  p.width = p.first.header.imageInfo.pixelsPerLine;
  p.height = p.first.header.imageInfo.numLines;
  if (p.width > kMaxDimension || p.height > kMaxDimension)
    return fail(problem, firstPath + ": " + std::to_string(p.width) + "x" + std::to_string(p.height) +
                             " is larger than a movie's frame can be (32767 pixels a side)");
  if (!chooseCodec(firstPath, options, p, problem) || !chooseRate(firstPath, options, p, problem) ||
      !chooseStart(firstPath, options, p, problem))
    return false;
  p.colour = colourOf(p.first.header.imageInfo.imageElement[0]);
  // The movie's own fiel where the files record it: the field number alone cannot tell tb from bb.
  if (const auto recorded = dpx::RecordedVideoOf(p.first); recorded && recorded->fieldCount != 0)
    p.fields = FieldInfo{recorded->fieldCount, recorded->fieldOrder};
  else if (p.first.hasIndustryHeader)
    p.fields = fieldsOf(p.first.header.videoInfo);
  p.aspect = aspectOf(p.first.header.sourceInfo);
  p.reel = reelOf(p.first.header.sourceInfo);
  // A movie names its reel in its timecode track alone: without a start there is no track to hold it.
  if (!p.reel.empty() && !p.start)
    p.warnings.push_back(firstPath + ": the header names the reel " + p.reel +
                         ", which a movie keeps in its timecode track; without a start timecode the movie gets "
                         "none and loses the reel (give the first frame's with --timecode HH:MM:SS:FF)");
  *plan = std::move(p);
  return true;
}

}  // namespace rewrap
