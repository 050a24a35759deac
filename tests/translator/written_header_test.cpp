// The header in the files the translator writes: by default what the movie tells about its video,
// with the plain header option the template exactly; either way completed by the four fields that
// change from frame to frame.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "dpx/header_template.h"
#include "dpx/movie_header.h"
#include "tests/dpx/template_bytes.h"
#include "tests/support/movie_builder.h"
#include "tests/translator/translator_harness.h"
#include "translator/QTToDPXTranslator.h"

namespace fs = std::filesystem;
using trtest::Bytes;
namespace ext = m2dtest::ext;

namespace {

// A written file's header in host order, with its per-frame fields set back to the template's.
DPXHeader withoutPerFrameFields(const Bytes& file) {
  // Only the four per-frame fields are read from this template, so a size of 0 by 0 will do as
  // long as none of them depends on width or height.
  const DPXHeader tmpl = dpx::MakeHeaderTemplate(0, 0);
  DPXHeader h = trtest::headerOfFile(file);
  FixDPXHeaderEndianness(&h);
  h.fileInfo.fileSize = tmpl.fileInfo.fileSize;
  std::memcpy(h.fileInfo.filename, tmpl.fileInfo.filename, sizeof h.fileInfo.filename);
  std::memcpy(h.fileInfo.creationDateTime, tmpl.fileInfo.creationDateTime, sizeof h.fileInfo.creationDateTime);
  h.videoInfo.timeCode = tmpl.videoInfo.timeCode;
  return h;
}

// The first offset at which two headers differ, or -1.
long firstDifference(const DPXHeader& a, const DPXHeader& b) {
  const auto* x = reinterpret_cast<const std::uint8_t*>(&a);
  const auto* y = reinterpret_cast<const std::uint8_t*>(&b);
  // Comparing bytes also covers what stands behind a string's end, and a float whose bits are a
  // NaN still equals its copy. The offset leads to the section: image info starts at 768, source
  // info at 1408, film info at 1664 and video info at 1920, so 1700 means a film field.
  for (std::size_t i = 0; i < sizeof(DPXHeader); ++i) {
    if (x[i] != y[i]) return static_cast<long>(i);
  }
  return -1;
}

// Enough bytes for a whole frame of any of the codecs here: a shorter sample is a frame that cannot
// be got.
std::size_t wholeFrameBytes(std::int16_t width, std::int16_t height) {
  // Eight bytes a pixel exceed the largest layout here: b48r takes 6, and r210 at width 360 pads
  // its rows of 1440 bytes to 1536, where this allows 2880.
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 8;
}

// The outcome of one conversion. The log has to exist before the translator runs, so each case
// declares a fresh object and convert fills in the rest through a pointer.
struct Written {
  std::vector<std::string> paths;
  std::int16_t status = 0;
  m2dtest::LogCapture log;
};

// Returns void because ASSERT_EQ leaves the function with a plain return. That return ends convert
// alone: the calling test goes on with status 0 and no paths, so it has to check the number of
// paths as well as the status.
void convert(const fs::path& dir, const m2dtest::VideoShape& shape, const TranslationOptions& options, Written* out) {
  m2dtest::MovieBuilder b;
  b.addVideo(shape);
  ASSERT_EQ(b.write((dir / "a.mov").string()), qt::noErr) << b.firstError();
  QTToDPXTranslator tr;
  tr.setOptions(options);
  tr.translateQtToDpx((dir / "a.mov").string(), std::nullopt, ".dpx", false, nullptr);
  out->status = tr.error();
  out->paths = tr.filePathsArray();
}

}  // namespace

// Just the four per-frame fields are masked, so a frame position counted up from file to file
// would fail here too.
TEST(WrittenHeader, PlainHeaderIsTheTemplateApartFromThePerFrameFields) {
  const struct {
    const char* name;
    std::int16_t width, height;
    std::vector<m2dtest::Extension> extensions;
    qt::OSType codec;
  } cases[] = {
      {"big_endian", 16, 8, {}, qt::FOUR_CHAR_CODE("r10k")},
      {"little_endian", 16, 8, {ext::dpxE(0)}, qt::FOUR_CHAR_CODE("r10k")},
      // What the movie tells stays out of the plain header.
      {"ntsc", 720, 486, {ext::fiel(1, 0), ext::pasp(10, 11), ext::colrNclc(6, 1, 6)}, qt::FOUR_CHAR_CODE("r10k")},
      {"r210", 360, 8, {}, qt::FOUR_CHAR_CODE("r210")},
      {"prores", 64, 48, {}, qt::FOUR_CHAR_CODE("apcn")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = trtest::freshDir(std::string("written_header_plain_") + c.name);
    Written w;
    convert(dir,
            {.codec = c.codec,
             .width = c.width,
             .height = c.height,
             .durations = {100, 100, 100},
             .sampleSize = wholeFrameBytes(c.width, c.height),
             .extensions = c.extensions},
            {.plainHeader = true}, &w);
    ASSERT_EQ(w.status, 0);
    ASSERT_EQ(w.paths.size(), 3u);

    const auto width = static_cast<DPX_U32>(c.width);
    const auto height = static_cast<DPX_U32>(c.height);
    const DPXHeader tmpl = dpx::MakeHeaderTemplate(width, height);
    // The second reference comes from the tests' own expected bytes. A change inside
    // MakeHeaderTemplate would alter both the written file and tmpl, and only this comparison
    // would notice.
    const DPXHeader tables = dpxtest::headerOf(dpxtest::expectedTemplate(width, height));
    for (const std::string& path : w.paths) {
      SCOPED_TRACE(path);
      const Bytes file = m2dtest::ReadFileBytes(path);
      ASSERT_GE(file.size(), sizeof(DPXHeader));
      // The byte order is checked on the raw file, because the header is in host order once
      // withoutPerFrameFields has run and then looks the same for both orders.
      EXPECT_EQ(std::memcmp(file.data(), c.name == std::string("little_endian") ? "XPDS" : "SDPX", 4), 0);
      const DPXHeader h = withoutPerFrameFields(file);
      EXPECT_EQ(firstDifference(h, tmpl), -1);
      EXPECT_EQ(firstDifference(h, tables), -1);
    }
  }
}

// The defaults of Expected describe the default shape, r10k at 24 frames a second, and a case
// states just what its movie changes. An empty Expected therefore says that the movie's setting
// must leave the header alone, as with a pasp that has a zero term or a colr of 9, 16, 9.
TEST(WrittenHeader, DefaultHeaderCarriesWhatTheMovieTells) {
  struct Expected {
    // The rate is an average over the whole track: time scale 100 with durations 3, 5 and 4 gives
    // 100 * 3 / 12 = 25, where the first sample alone would give 33.3.
    float rate = 24.0f;
    DPX_U8 interlace = 0;
    // A fiel of 2/1 or 2/14 gives 1 and 2/9 gives 2. For 2/0 the order is unknown, so this stays 0
    // while interlace is still 1.
    DPX_U8 fieldNum = 0;
    DPX_U32 aspectH = 1, aspectV = 1;
    // The first colr number decides colorimetric and the second transfer: going from 1, 1, 1 to 1,
    // 8, 1 changes transfer from 6 to 2 and leaves colorimetric at 6.
    DPX_U8 transfer = 0, colorimetric = 0;
    DPX_U8 descriptor = 50, bitDepth = 10;
    DPX_U16 packing = 1;
    // Bytes added to reach the codec's row alignment. For r210, 360 pixels take 1440 bytes and are
    // padded by 96 to 1536, while 320 pixels take 1280, already a multiple of 256. For 24-bit raw,
    // 15 pixels take 45 bytes and get 1 more to make the row even.
    DPX_U32 lineEndPadding = 0;
    DPX_U32 highCode = 1023;
    bool littleEndian = false;
    const char* description = "QuickTime r10k";
  };
  const struct {
    const char* name;
    m2dtest::VideoShape shape;
    Expected want;
  } cases[] = {
      {"24 fps", {}, {}},
      {"23.976 fps",
       {.timeScale = 24000, .durations = {1001, 1001, 1001}},
       {.rate = static_cast<float>(24000.0 / 1001.0)}},
      {"29.97 fps", {.timeScale = 30000, .durations = {1001, 1001}}, {.rate = static_cast<float>(30000.0 / 1001.0)}},
      {"25 fps, uneven durations", {.timeScale = 100, .durations = {3, 5, 4}}, {.rate = 25.0f}},
      // No fiel: progressive, whatever the height (the extension reader's fallback would say two fields).
      {"486 lines without fiel", {.width = 16, .height = 486}, {}},
      {"progressive fiel", {.extensions = {ext::fiel(1, 0)}}, {}},
      // The fiel itself goes into the description: the field number cannot tell tb from bb.
      {"top field first",
       {.extensions = {ext::fiel(2, 1)}},
       {.interlace = 1, .fieldNum = 1, .description = "QuickTime r10k fiel 2/1"}},
      {"top field displayed first",
       {.extensions = {ext::fiel(2, 14)}},
       {.interlace = 1, .fieldNum = 1, .description = "QuickTime r10k fiel 2/14"}},
      {"bottom field displayed first",
       {.extensions = {ext::fiel(2, 9)}},
       {.interlace = 1, .fieldNum = 2, .description = "QuickTime r10k fiel 2/9"}},
      {"two fields, order unknown",
       {.extensions = {ext::fiel(2, 0)}},
       {.interlace = 1, .fieldNum = 0, .description = "QuickTime r10k fiel 2/0"}},
      {"pasp 40:33", {.extensions = {ext::pasp(40, 33)}}, {.aspectH = 40, .aspectV = 33}},
      {"pasp with a zero term", {.extensions = {ext::pasp(0, 33)}}, {}},
      {"BT.709 colr", {.extensions = {ext::colrNclc(1, 1, 1)}}, {.transfer = 6, .colorimetric = 6}},
      {"SMPTE C colr", {.extensions = {ext::colrNclc(6, 6, 6)}}, {.transfer = 8, .colorimetric = 8}},
      {"PAL colr", {.extensions = {ext::colrNclc(5, 5, 6)}}, {.transfer = 10, .colorimetric = 7}},
      {"linear 709", {.extensions = {ext::colrNclc(1, 8, 1)}}, {.transfer = 2, .colorimetric = 6}},
      {"BT.2020 PQ colr", {.extensions = {ext::colrNclc(9, 16, 9)}}, {}},
      {"nclx colr",
       {.extensions = {ext::colrOther(qt::FOUR_CHAR_CODE("nclx"), {0, 1, 0, 1, 0, 1, 0x80})}},
       {.transfer = 6, .colorimetric = 6}},
      {"ICC colr", {.extensions = {ext::colrOther(qt::FOUR_CHAR_CODE("prof"), Bytes(32, 1))}}, {}},
      {"little-endian samples", {.extensions = {ext::dpxE(0)}}, {.littleEndian = true}},
      {"r210 at 360",
       {.codec = qt::FOUR_CHAR_CODE("r210"), .width = 360},
       {.packing = 2, .lineEndPadding = 96, .description = "QuickTime r210"}},
      {"r210 at 320",
       {.codec = qt::FOUR_CHAR_CODE("r210"), .width = 320},
       {.packing = 2, .description = "QuickTime r210"}},
      {"AVrp",
       {.codec = qt::FOUR_CHAR_CODE("AVrp"), .width = 360},
       {.lineEndPadding = 96, .littleEndian = true, .description = "QuickTime AVrp"}},
      {"b48r",
       {.codec = qt::FOUR_CHAR_CODE("b48r")},
       {.bitDepth = 16, .packing = 0, .highCode = 65535, .description = "QuickTime b48r"}},
      {"2vuy",
       {.codec = qt::FOUR_CHAR_CODE("2vuy")},
       {.descriptor = 100, .bitDepth = 8, .packing = 0, .highCode = 255, .description = "QuickTime 2vuy"}},
      {"24-bit raw, odd width",
       {.codec = qt::FOUR_CHAR_CODE("raw "), .width = 15, .depth = 24},
       {.bitDepth = 8, .packing = 0, .lineEndPadding = 1, .highCode = 255, .description = "QuickTime raw "}},
      {"32-bit raw",
       {.codec = qt::FOUR_CHAR_CODE("raw "), .depth = 32},
       {.descriptor = 0xFF, .bitDepth = 0xFF, .packing = 0xFFFF, .description = "QuickTime raw  32-bit"}},
      {"ProRes",
       {.codec = qt::FOUR_CHAR_CODE("apcn")},
       {.descriptor = 0xFF, .bitDepth = 0xFF, .packing = 0xFFFF, .description = "QuickTime apcn"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = trtest::freshDir(std::string("written_header_") + c.name);
    m2dtest::VideoShape shape = c.shape;
    shape.sampleSize = wholeFrameBytes(shape.width, shape.height);
    Written w;
    convert(dir, shape, {}, &w);
    ASSERT_EQ(w.status, 0);
    ASSERT_EQ(w.paths.size(), shape.durations.size());

    // The template with what the movie tells, field by field.
    const Expected& e = c.want;
    // Fields not set below are expected to keep the template's value, since the comparison runs
    // over the whole header.
    DPXHeader want = dpx::MakeHeaderTemplate(static_cast<DPX_U32>(shape.width), static_cast<DPX_U32>(shape.height));
    std::strcpy(want.fileInfo.creator, dpx::CreatorName().c_str());
    std::strcpy(want.sourceInfo.sourceFilename, "a.mov");
    DPXImageElementHeader& el = want.imageInfo.imageElement[0];
    el.descriptor = e.descriptor;
    el.bitDepth = e.bitDepth;
    el.packing = e.packing;
    el.lineEndPadding = e.lineEndPadding;
    // The highest code follows the bit depth: 255 for 8 bits, 1023 for 10, 65535 for 16. A
    // descriptor of 0xFF comes with no depth to derive it from, and 1023 is expected.
    el.referenceHighDataCode = e.descriptor == 0xFF ? 1023 : e.highCode;
    el.transferCharacteristic = e.transfer;
    el.colorimetricSpec = e.colorimetric;
    // strcpy writes the text and its closing zero and leaves the template's bytes behind them,
    // which are compared too. The codec "raw " ends in a space, hence the two spaces in "raw
    // 32-bit".
    std::strcpy(el.description, e.description);
    want.sourceInfo.hPixelAspect = e.aspectH;
    want.sourceInfo.vPixelAspect = e.aspectV;
    want.filmInfo.frameRate = e.rate;
    want.videoInfo.tSampleRate = e.rate;
    want.videoInfo.interlace = e.interlace;
    want.videoInfo.fieldNum = e.fieldNum;
    // Each file's place in the sequence: its number, of the movie's frames.
    want.filmInfo.sequenceLength = static_cast<DPX_U32>(shape.durations.size());

    for (const std::string& path : w.paths) {
      SCOPED_TRACE(path);
      // The loop variable is a reference into w.paths, so its distance from data() is the file's
      // index, 0 for the first. With a copy of the string the subtraction would be meaningless.
      want.filmInfo.framePosition = static_cast<DPX_U32>(&path - w.paths.data());
      const Bytes file = m2dtest::ReadFileBytes(path);
      ASSERT_GE(file.size(), sizeof(DPXHeader));
      EXPECT_EQ(std::memcmp(file.data(), e.littleEndian ? "XPDS" : "SDPX", 4), 0);
      const DPXHeader h = withoutPerFrameFields(file);
      EXPECT_EQ(firstDifference(h, want), -1);
      // The offset above tells only where headers differ; these two repeat fields of interest so
      // that a failure prints their values.
      EXPECT_EQ(h.filmInfo.frameRate, e.rate);
      EXPECT_EQ(h.videoInfo.interlace, e.interlace);
    }
  }
}

TEST(WrittenHeader, CodecWithoutADpxFormIsWarnedAboutOnceOrRefusedWhenStrict) {
  // Four samples tell a warning given once per movie from one given per frame: four files are
  // expected but a single warning.
  const m2dtest::VideoShape prores{.codec = qt::FOUR_CHAR_CODE("apcn"),
                                   .durations = {100, 100, 100, 100},
                                   .sampleSize = 64,
                                   .compressorName = "Apple ProRes 422"};
  {
    const fs::path dir = trtest::freshDir("not_an_image_warned");
    Written w;
    convert(dir, prores, {}, &w);
    EXPECT_EQ(w.status, 0);
    EXPECT_EQ(w.paths.size(), 4u);
    // This has to be an ASSERT: without a matching message the find_if below would return end(),
    // which must not be dereferenced.
    ASSERT_EQ(w.log.count("Warning: "), 1u);
    const std::string warning = *std::find_if(w.log.messages.begin(), w.log.messages.end(),
                                              [](const std::string& l) { return l.starts_with("Warning: "); });
    EXPECT_NE(warning.find("apcn (Apple ProRes 422)"), std::string::npos) << warning;
    EXPECT_NE(warning.find("not readable as images"), std::string::npos) << warning;
    EXPECT_EQ(w.log.count("Error"), 0u);
  }
  {
    const fs::path dir = trtest::freshDir("not_an_image_strict");
    Written w;
    convert(dir, prores, {.strict = true}, &w);
    // Under strict the refusal comes before any output: no path is reported, the folder still
    // holds just the movie, no frame is logged, and the error replaces the warning instead of
    // following it.
    EXPECT_EQ(w.status, QTToDPXTranslator::kStatusNotAnImage);
    EXPECT_TRUE(w.paths.empty());
    EXPECT_EQ(trtest::entries(dir), std::vector<std::string>{"a.mov"});
    EXPECT_EQ(w.log.count("Warning: "), 0u);
    EXPECT_EQ(w.log.count("Error: " + (dir / "a.mov").string() + ": its codec apcn"), 1u);
    EXPECT_EQ(w.log.count("Frame "), 0u);
  }
  {  // a codec with a form converts under strict without a word
    const fs::path dir = trtest::freshDir("image_strict");
    Written w;
    convert(dir, {}, {.strict = true}, &w);
    EXPECT_EQ(w.status, 0);
    EXPECT_EQ(w.paths.size(), 4u);
    EXPECT_EQ(w.log.count("Warning: "), 0u);
    EXPECT_EQ(w.log.count("Error"), 0u);
  }
}
