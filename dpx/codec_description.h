// The movie's codec, recorded in the description of a DPX file's first image element as
// "QuickTime <four-character code>" (for instance "QuickTime r210"), so that the files can be put
// back into a movie of the same codec. What the header's own fields cannot say follows it:
//   - the sample description's depth, where the codec's frames depend on it ('raw ' at 8, 16 and
//     32 bits: "QuickTime raw  32-bit");
//   - the movie's field information (fiel) of interlaced frames, whose stored order the DPX field
//     number cannot tell (tb and bb both show the bottom field first): "QuickTime R10k fiel 2/9".
// Both together fit the 32 bytes: "QuickTime raw  32-bit fiel 2/14".
#pragma once

#include <cstdint>
#include <optional>

#include "mov2dpx/dpx/DPXHeader.h"

namespace dpx {

struct RecordedVideo {
  std::uint32_t codec = 0;
  std::int16_t depth = 0;       // 0: not recorded (the codec has one form)
  std::uint8_t fieldCount = 0;  // 0: no fiel recorded
  std::uint8_t fieldOrder = 0;  // fiel's order code (1 tt, 6 bb, 9 tb, 14 bt)
  friend bool operator==(const RecordedVideo&, const RecordedVideo&) = default;
};

// Writes the record, the rest of the field zero. A depth outside 1 to 64 and a field count of 0
// are left out.
void WriteCodecDescription(DPXImageElementHeader& element, const RecordedVideo& video);
// Writes "QuickTime " and the code's four characters alone.
void WriteCodecDescription(DPXImageElementHeader& element, std::uint32_t codec);

// The record of a description written that way; none for any other description.
std::optional<RecordedVideo> ReadRecordedVideo(const DPXImageElementHeader& element);
// Its codec alone.
std::optional<std::uint32_t> ReadCodecDescription(const DPXImageElementHeader& element);

}  // namespace dpx
