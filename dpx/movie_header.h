// The header of a movie's DPX files as the movie describes its video: the template, with the form of
// the stored samples, the frame rate, the fields, the pixel aspect ratio, the colour, the program
// that wrote the files and the movie's file name. Built once per movie; the frame writer then fills
// the per-frame fields as it does in the template.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mov2dpx/dpx/DPXHeader.h"
#include "mov2dpx/dpx/sample_form.h"

namespace dpx {

// The colour codes of a colr extension (nclc or nclx), as the movie stores them.
struct ColourCodes {
  std::uint16_t primaries = 2;  // 2: unknown
  std::uint16_t transfer = 2;
  std::uint16_t matrix = 2;
};

// What a movie tells about its video.
struct VideoFacts {
  DPX_U32 width = 0;
  DPX_U32 height = 0;
  std::uint32_t codec = 0;          // compressor type
  std::int16_t depth = 0;           // the sample description's depth; 0: unknown
  std::optional<double> frameRate;  // frames a second; none for a movie without frames
  std::uint8_t fieldCount = 1;      // from fiel: 2 for interlaced frames
  std::uint8_t fieldOrder = 0;      // fiel's order code: 1 and 14 top field first, 6 and 9 bottom first
  DPX_U32 pixelAspectH = 1;         // from pasp
  DPX_U32 pixelAspectV = 1;
  std::optional<ColourCodes> colour;  // from colr
  std::string sourceName;             // the movie's file name
};

// "mov2dpx" and its version, for the creator field.
const std::string& CreatorName();

// The DPX transfer characteristic and colorimetric codes of a movie's colour codes: 0 (user-defined)
// where DPX has no code for them.
DPX_U8 TransferCharacteristicOf(std::uint16_t transfer);
DPX_U8 ColorimetricOf(std::uint16_t primaries);

// The header for the movie's files. `form` describes the bytes that follow the header; none when no
// DPX form does (the element's components, depth and packing are then undefined; its description
// still names the codec).
DPXHeader MakeMovieHeader(const VideoFacts& facts, const std::optional<SampleForm>& form);

}  // namespace dpx
