// The header of one movie's DPX files, built once per movie before its first frame: what the movie
// tells about its video (the default), the template exactly (the plain header), or the header of a
// frame decoded into 10-bit RGB. Only the per-frame fields change afterwards.
#pragma once

#include <optional>
#include <string>

#include "mov2dpx/dpx/DPXHeader.h"
#include "mov2dpx/dpx/movie_header.h"
#include "mov2dpx/dpx/sample_form.h"
#include "mov2dpx/movie/MyMovie.h"

enum class HeaderKind {
  truthful,    // the movie's rate, fields, aspect, colour and the form of its stored samples
  plain,       // the template: 10-bit RGB method A whatever the codec, rate and fields undefined
  decodedRgb,  // truthful, for frames decoded into 10-bit RGB method A, big-endian
};

// What decoded frames are: their DPX form, and the codec whose samples are exactly those bytes
// (recorded in the header, so that the files become a movie of that codec again, not of the codec
// they were decoded from).
struct DecodedPictures {
  dpx::SampleForm form = dpx::kDecodedRgbForm;
  std::uint32_t codec = 0x7231306B;  // r10k: 10-bit RGB, method A, big-endian
};

struct MovieHeader {
  DPXHeader header{};         // host order
  bool littleEndian = false;  // the byte order the header goes into the files in
};

// What the movie tells about its video; an absent movie gives a 0 by 0 frame, one without video
// no codec and no rate.
dpx::VideoFacts VideoFactsOf(MyMovie* movie, const std::string& moviePath);

// The DPX form of the movie's stored samples, in the byte order they are stored in; none when the
// files cannot be read as images.
std::optional<dpx::SampleForm> StoredSampleFormOf(MyMovie* movie);

MovieHeader BuildMovieHeader(MyMovie* movie, const std::string& moviePath, HeaderKind kind,
                             const DecodedPictures& decoded = {});
