// The header in the files the translator writes: the movie's template, completed by the four fields
// that change from frame to frame.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "dpx/header_template.h"
#include "tests/support/movie_builder.h"
#include "tests/translator/translator_harness.h"
#include "translator/QTToDPXTranslator.h"

namespace fs = std::filesystem;
using trtest::Bytes;

namespace {

// A written file's header in host order, with its per-frame fields set back to the template's.
DPXHeader withoutPerFrameFields(const Bytes& file, const DPXHeader& tmpl) {
  DPXHeader h = trtest::headerOfFile(file);
  FixDPXHeaderEndianness(&h);
  h.fileInfo.fileSize = tmpl.fileInfo.fileSize;
  std::memcpy(h.fileInfo.filename, tmpl.fileInfo.filename, sizeof h.fileInfo.filename);
  std::memcpy(h.fileInfo.creationDateTime, tmpl.fileInfo.creationDateTime, sizeof h.fileInfo.creationDateTime);
  h.videoInfo.timeCode = tmpl.videoInfo.timeCode;
  return h;
}

}  // namespace

TEST(WrittenHeader, IsTheTemplateApartFromThePerFrameFields) {
  const struct {
    const char* name;
    std::int16_t width, height;
    std::vector<m2dtest::Extension> extensions;
  } cases[] = {
      {"big_endian", 16, 8, {}},
      {"little_endian", 16, 8, {m2dtest::ext::dpxE(0)}},
      {"ntsc", 720, 486, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = trtest::freshDir(std::string("written_header_") + c.name);
    m2dtest::VideoShape shape;
    shape.width = c.width;
    shape.height = c.height;
    shape.sampleSize = 0;  // whole frames
    shape.durations.assign(3, 100);
    shape.extensions = c.extensions;
    m2dtest::MovieBuilder b;
    b.addVideo(shape);
    ASSERT_EQ(b.write((dir / "a.mov").string()), qt::noErr) << b.firstError();

    QTToDPXTranslator tr;
    tr.translateQtToDpx((dir / "a.mov").string(), std::nullopt, ".dpx", false, nullptr);
    ASSERT_EQ(tr.error(), 0);
    ASSERT_EQ(tr.filePathsArray().size(), 3u);

    const DPXHeader tmpl = dpx::MakeHeaderTemplate(static_cast<DPX_U32>(c.width), static_cast<DPX_U32>(c.height));
    for (const std::string& path : tr.filePathsArray()) {
      SCOPED_TRACE(path);
      const Bytes file = trtest::readFile(path);
      ASSERT_GE(file.size(), sizeof(DPXHeader));
      const DPXHeader h = withoutPerFrameFields(file, tmpl);
      const auto* got = reinterpret_cast<const std::uint8_t*>(&h);
      const auto* want = reinterpret_cast<const std::uint8_t*>(&tmpl);
      for (std::size_t i = 0; i < sizeof(DPXHeader); ++i) ASSERT_EQ(got[i], want[i]) << "offset " << i;
    }
  }
}
