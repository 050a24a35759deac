/*
 * Works out which speaker each channel of a sound track feeds, from the bytes of a channel layout
 * description and the channel count. ChannelLayoutOf reads the description in one of three forms
 * (a label per channel, a speaker bitmap, or a known layout tag), and each is reduced to a list of
 * labels that fromLabels turns into names and speaker bits. When no form fits the channel count,
 * defaults take over. ChanPayloadForMask goes the other way, from a mask to a description in the
 * bitmap form.
 */
#include "audio/channel_layout.h"

#include <algorithm>

#include "platform/quicktime/io/byte_reader.h"

namespace audio {
namespace {

using qt::engine::LoadBE32;
using qt::engine::StoreBE32;

// Core Audio's channel labels 1 to 18 are the speakers of a WAV mask in bit order (label n is
// bit n - 1, as Core Audio's own channel bitmap has them, and as ffmpeg reads them); their names.
constexpr const char* kSpeakerNames[] = {"L",   "R",   "C",   "LFE", "Ls",  "Rs",  "Lc",  "Rc",  "Cs",
                                         "Lsd", "Rsd", "Ts",  "Vhl", "Vhc", "Vhr", "Ltb", "Ctb", "Rtb"};
constexpr std::uint32_t kSpeakerLabels = std::size(kSpeakerNames);
// Labels past them that a layout tag names, which no speaker bit stands for.
constexpr std::uint32_t kRearSurroundLeft = 33;
// Both lie above kSpeakerLabels, so a layout with either keeps its names but gets no mask.
constexpr std::uint32_t kRearSurroundRight = 34;

// Labels stand in the order of the channels in the data; slots past the channel count are zero and
// are not read.
struct Tag {
  std::uint32_t tag;  // layout id << 16 | channels
  const char* name;
  std::uint32_t labels[8];
};
// T(121, 6) is 0x790006: the low 16 bits repeat the channel count, which ChannelLayoutOf checks.
constexpr std::uint32_t T(std::uint32_t id, std::uint32_t n) { return id << 16 | n; }
constexpr Tag kTags[] = {
    {T(100, 1), "mono", {3}},
    {T(101, 2), "stereo", {1, 2}},
    {T(102, 2), "stereo", {1, 2}},
    {T(103, 2), "stereo", {1, 2}},
    {T(106, 2), "stereo", {1, 2}},
    {T(108, 4), "quad", {1, 2, 5, 6}},
    {T(113, 3), "3.0", {1, 2, 3}},
    {T(114, 3), "3.0", {3, 1, 2}},
    {T(115, 4), "4.0", {1, 2, 3, 9}},
    {T(116, 4), "4.0", {3, 1, 2, 9}},
    {T(117, 5), "5.0", {1, 2, 3, 5, 6}},
    {T(118, 5), "5.0", {1, 2, 5, 6, 3}},
    {T(119, 5), "5.0", {1, 3, 2, 5, 6}},
    {T(120, 5), "5.0", {3, 1, 2, 5, 6}},
    {T(121, 6), "5.1", {1, 2, 3, 4, 5, 6}},
    {T(122, 6), "5.1", {1, 2, 5, 6, 3, 4}},
    {T(123, 6), "5.1", {1, 3, 2, 5, 6, 4}},
    {T(124, 6), "5.1", {3, 1, 2, 5, 6, 4}},
    {T(125, 7), "6.1", {1, 2, 3, 4, 5, 6, 9}},
    {T(126, 8), "7.1", {1, 2, 3, 4, 5, 6, 7, 8}},
    {T(127, 8), "7.1", {3, 7, 8, 1, 2, 5, 6, 4}},
    {T(128, 8), "7.1", {1, 2, 3, 4, 5, 6, kRearSurroundLeft, kRearSurroundRight}},
};
constexpr std::uint32_t kUseDescriptions = 0;
constexpr std::uint32_t kUseBitmap = 1u << 16;
constexpr std::size_t kDescriptionSize = 20;  // label, flags, three coordinates

// `index` counts from 0 and matters only for labels without a name: an unknown label at index 2
// becomes "Ch3".
std::string labelName(std::uint32_t label, std::size_t index) {
  if (label >= 1 && label <= kSpeakerLabels) return kSpeakerNames[label - 1];
  if (label == kRearSurroundLeft) return "Rls";
  if (label == kRearSurroundRight) return "Rrs";
  return "Ch" + std::to_string(index + 1);
}

// Names from labels, and the speakers when each is a distinct one in the mask's ascending order.
ChannelLayout fromLabels(const std::vector<std::uint32_t>& labels) {
  ChannelLayout layout;
  std::uint32_t mask = 0;
  std::uint32_t last = 0;
  bool maps = true;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::uint32_t label = labels[i];
    layout.names.push_back(labelName(label, i));
    const std::uint32_t speaker = label >= 1 && label <= kSpeakerLabels ? 1u << (label - 1) : 0;
    // Using <= rejects a repeated speaker as well as a descending one. Labels 1, 2, 3 give bits 1,
    // 2, 4 and mask 7; labels 1, 3, 2 give 1, 4, 2 and fail at the last.
    if (speaker == 0 || speaker <= last) maps = false;
    last = std::max(last, speaker);
    mask |= speaker;
    layout.speakers.push_back(speaker);
  }
  if (maps) {
    layout.mask = mask;
  } else {
    // One channel that does not fit clears the speakers of all of them, and the mask stays unset;
    // the names are kept.
    layout.speakers.assign(labels.size(), 0);
  }
  return layout;
}

// Labels are collected from the lowest bit up, so fromLabels finds them in mask order. Bitmap 0x3F
// with six channels gives L R C LFE Ls Rs; with two channels it gives an empty layout, which sends
// ChannelLayoutOf to its defaults.
ChannelLayout fromMask(std::uint32_t bitmap, std::uint32_t channels) {
  std::vector<std::uint32_t> labels;
  for (std::uint32_t bit = 0; bit < kSpeakerLabels; ++bit)
    if ((bitmap >> bit) & 1u) labels.push_back(bit + 1);
  // A bitmap of another channel count, or of speakers past the named ones, places nothing.
  if (labels.size() != channels || (bitmap >> kSpeakerLabels) != 0) return {};
  return fromLabels(labels);
}

void unnamed(ChannelLayout& layout, std::uint32_t channels) {
  layout.mask = 0;
  layout.names.clear();
  layout.speakers.assign(channels, 0);
  for (std::uint32_t i = 0; i < channels; ++i) layout.names.push_back("Ch" + std::to_string(i + 1));
}

}  // namespace

std::string ChannelLayout::namesText() const {
  std::string s;
  for (const std::string& n : names) {
    if (!s.empty()) s += ' ';
    s += n;
  }
  return s;
}

ChannelLayout ChannelLayoutOf(std::span<const std::uint8_t> chan, std::uint32_t channels) {
  ChannelLayout layout;
  // The fixed head is three big-endian words: tag, bitmap and number of descriptions.
  if (chan.size() >= 12) {
    const std::uint32_t tag = LoadBE32(chan.data());
    const std::uint32_t bitmap = LoadBE32(chan.data() + 4);
    const std::uint32_t count = LoadBE32(chan.data() + 8);
    if (tag == kUseDescriptions) {
      // Dividing the room left, rather than multiplying the count, keeps a huge count from
      // overflowing. A 52-byte payload has room for (52 - 12) / 20 = 2 descriptions.
      if (count == channels && count <= (chan.size() - 12) / kDescriptionSize) {
        std::vector<std::uint32_t> labels;
        for (std::uint32_t i = 0; i < count; ++i) labels.push_back(LoadBE32(chan.data() + 12 + i * kDescriptionSize));
        layout = fromLabels(labels);
      }
    } else if (tag == kUseBitmap) {
      layout = fromMask(bitmap, channels);
    } else {
      for (const Tag& t : kTags) {
        // The channel count must match the tag's own, which also keeps the copy below within the
        // eight label slots.
        if (t.tag != tag || (tag & 0xFFFF) != channels) continue;
        layout = fromLabels(std::vector<std::uint32_t>(t.labels, t.labels + channels));
        layout.layoutName = t.name;
      }
    }
  }
  // A wrong number of names is the sign that nothing above applied. One channel then becomes C and
  // two become L and R; more get numbered names and no speakers.
  if (layout.names.size() != channels) {
    if (channels == 1) {
      layout = fromLabels({3});
      layout.layoutName = "mono";
    } else if (channels == 2) {
      layout = fromLabels({1, 2});
      layout.layoutName = "stereo";
    } else {
      unnamed(layout, channels);
    }
  }
  return layout;
}

// An empty result means there are no speakers to state. Otherwise the description count stays 0,
// as the bitmap alone carries the layout and fromMask ignores that count.
std::vector<std::uint8_t> ChanPayloadForMask(std::uint32_t mask) {
  if (mask == 0) return {};
  std::vector<std::uint8_t> p(12, 0);
  StoreBE32(p.data(), kUseBitmap);
  StoreBE32(p.data() + 4, mask);
  return p;
}

}  // namespace audio
