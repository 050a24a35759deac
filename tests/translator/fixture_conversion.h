// Converting an ffmpeg-made fixture movie with the translator, and ffmpeg's decoding of movies and
// DPX sequences, for the oracle tests of the translator.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixture_facts.h"
#include "tests/translator/ffmpeg_oracle.h"
#include "tests/translator/translator_harness.h"
#include "translator/QTToDPXTranslator.h"

namespace trtest {

struct Converted {
  std::filesystem::path dir;
  std::vector<std::string> paths;
  std::int16_t status = 0;
};

inline Converted ConvertFixture(const std::string& name, const std::string& outName,
                                const TranslationOptions& options = {}) {
  Converted c;
  c.dir = freshDir("ffmpeg_" + outName);
  QTToDPXTranslator tr;
  tr.setOptions(options);
  tr.translateQtToDpx(moviefacts::FixturePath(name + ".mov"), c.dir.string(), ".dpx", false, nullptr);
  c.status = tr.error();
  c.paths = tr.filePathsArray();
  return c;
}

inline std::string FrameName(const std::string& base, std::size_t k) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "_%05zu.dpx", k);
  return base + buf;
}

// ffmpeg's decoding of an input, one hash per frame, in a pixel format both inputs can reach.
inline std::vector<std::string> DecodedHashes(const std::string& inputArgs, const std::string& pixFmt = "gbrp10le") {
  const auto r =
      oracle::Run("ffmpeg -nostdin -v error " + inputArgs + " -map 0:v:0 -pix_fmt " + pixFmt + " -f framemd5 -");
  EXPECT_EQ(r.status, 0) << inputArgs;
  return oracle::FramemdHashes(r.out);
}

inline std::string MovieInput(const std::string& fixture) {
  return "-i " + oracle::Quote(moviefacts::FixturePath(fixture + ".mov"));
}

// The DPX files base_00000.dpx, ... of a folder as one ffmpeg input.
inline std::string SequenceInput(const std::filesystem::path& dir, const std::string& base) {
  return "-f image2 -start_number 0 -i " + oracle::Quote((dir / (base + "_%05d.dpx")).string());
}

}  // namespace trtest
