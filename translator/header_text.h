// The header fields that name a movie's files for the people and tools that find them: the reel
// (the input device name), the text fields a facility fills by hand (--set), and the frame's place in
// its sequence. The conversion and verify put them into the header the same way, so that a sequence
// is checked with the options that made it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "mov2dpx/dpx/DPXHeader.h"
#include "mov2dpx/movie/MyMovie.h"

namespace translator {

// Text given for the header; absent fields keep what the header had.
struct HeaderText {
  std::optional<std::string> project;    // 260
  std::optional<std::string> copyright;  // 460
  std::optional<std::string> slate;      // 1764
  std::optional<std::string> frameId;    // 1732
  std::optional<std::uint32_t> userBits;  // 1924
};

// FIELD=VALUE of --set: project, copyright, slate, frame-id, input-device (the reel, into *reel) or
// user-bits (8 hex digits). An empty result, or the usage message: an unknown field, a value longer
// than the field's room or with bytes that are not printable ASCII.
std::string ApplyHeaderSetting(const std::string& setting, HeaderText* text, std::optional<std::string>* reel);

// The usage message for a reel that does not fit the input device name; empty when it does.
std::string ReelProblem(const std::string& reel);

// Writes the reel (when there is one) and the given text into a movie's header (host order).
void WriteHeaderText(DPXHeader& header, const std::optional<std::string>& reel, const HeaderText& text);

// The reel a movie's header names: the one given (--reel), else, in a header that tells what the
// movie does (not the plain template), the one its timecode track names.
std::optional<std::string> HeaderReelOf(MyMovie* movie, const std::optional<std::string>& given, bool plainHeader);

// The film header's place of a file in its sequence: its number (undefined past 32 bits); and the
// sequence's length, the files of the movie's whole sequence.
DPX_U32 FramePositionOf(std::int64_t number);
void WriteSequenceLength(DPXHeader& header, std::int64_t length);

}  // namespace translator
