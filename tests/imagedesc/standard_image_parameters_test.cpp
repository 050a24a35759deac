/*
 * Checks the ready-made colour, field, aspect, aperture and gamma constants, and the names given
 * to nclc codes. The constants are in host order, whereas a description stores big-endian records,
 * so each one passes through its swap before it is added and again after it is fetched. The tests
 * go from the bare values, through a description in memory, to a movie file that ffprobe reads.
 * That last step is independent of this code's own readers, which could share a mistake with the
 * code that writes.
 */
#include "imagedesc/standard_image_parameters.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "imagedesc/image_description_extensions.h"
#include "tests/support/movie_builder.h"

namespace {

constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;

// Gives records a common form that gtest can compare and print. Two results are equal only if the
// record sizes match as well as the bytes.
template <class Record>
std::vector<std::uint8_t> bytesOf(const Record& r) {
  std::vector<std::uint8_t> b(sizeof r);
  std::memcpy(b.data(), &r, sizeof r);
  return b;
}

// A copy in the stored (big-endian) order, as it is added to a description.
template <class Record>
Record stored(Record r, void (*swap)(Record*)) {
  // The record arrives by value, so the shared constant is not altered. On a big-endian host it is
  // already in stored order and a swap would spoil it.
  if (kLittleEndianHost) swap(&r);
  return r;
}

TEST(StandardImageParameters, EveryConstantHoldsItsValues) {
  struct Nclc {
    const char* name;
    const NCLCColorInfoImageDescriptionExtension& rec;
    std::uint16_t primaries, transfer, matrix;
  };
  // The cases hold references to the constants themselves, so the checks read the real objects and
  // not copies made for the table.
  for (const Nclc& c : {Nclc{"HD", kImColorParamsHD, 1, 1, 1}, Nclc{"NTSC", kImColorParamsNTSC, 6, 2, 6},
                        Nclc{"PAL", kImColorParamsPAL, 5, 2, 6}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.rec.colorParamType, qt::FOUR_CHAR_CODE("nclc"));
    EXPECT_EQ(c.rec.primaries, c.primaries);
    EXPECT_EQ(c.rec.transferFunction, c.transfer);
    EXPECT_EQ(c.rec.matrix, c.matrix);
  }

  struct Fiel {
    const char* name;
    const FieldInfoImageDescriptionExtension& rec;
    std::uint8_t count, order;
  };
  for (const Fiel& c :
       {Fiel{"NTSC", kImFieldsNTSC, 2, 14}, Fiel{"PAL", kImFieldsPAL, 2, 9}, Fiel{"HDi", kImFieldsHDi, 2, 9},
        Fiel{"Prog", kImFieldsProg, 1, 0}, Fiel{"Unknown", kImFieldUnknown, 0, 0}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.rec.fieldCount, c.count);
    EXPECT_EQ(c.rec.fieldOrderings, c.order);
  }

  struct Pasp {
    const char* name;
    const PixelAspectRatioImageDescriptionExtension& rec;
    std::uint32_t h, v;
  };
  // The two spacings are compared as separate numbers and not as a ratio, so 648 to 720 must stay
  // unreduced; 9 to 10 would fail.
  for (const Pasp& c :
       {Pasp{"NTSC", kImAspectNTSC, 10, 11}, Pasp{"NTSC_AE", kImAspectNTSC_AE, 648, 720},
        Pasp{"PAL", kImAspectPAL, 59, 54}, Pasp{"PAL_AE", kImAspectPAL_AE, 768, 720}, Pasp{"HD", kImAspectHD, 1, 1}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.rec.hSpacing, c.h);
    EXPECT_EQ(c.rec.vSpacing, c.v);
  }

  struct Clap {
    const char* name;
    const CleanApertureImageDescriptionExtension& rec;
    std::uint32_t width, height;
  };
  for (const Clap& c : {Clap{"NTSC", kImApertureNTSC, 704, 480}, Clap{"PAL", kImAperturePAL, 702, 576},
                        Clap{"HD1080", kImApertureHD1080, 1888, 1062}, Clap{"HD720", kImApertureHD720, 1248, 702}}) {
    SCOPED_TRACE(c.name);
    // Width, height, horizontal and vertical offset, each over a denominator of 1.
    const std::array<std::uint32_t, 8> expected = {c.width, 1, c.height, 1, 0, 1, 0, 1};
    // Copying the record out as eight words checks the order of its fields too. NTSC must give
    // 704, 1, 480, 1, 0, 1, 0, 1, and a swapped numerator and denominator would show.
    std::array<std::uint32_t, 8> got{};
    std::memcpy(got.data(), &c.rec, sizeof got);
    EXPECT_EQ(got, expected);
  }

  // 0x23333 is 2.2 in 16.16 fixed point: 2 in the upper half and 0x3333 / 0x10000, about 0.2, in
  // the lower. It must also equal the default that the readers fall back on.
  EXPECT_EQ(kImGamma601, 144179);
  EXPECT_EQ(kImGamma601, 0x23333);
  EXPECT_EQ(kImGamma601, kDefaultImageGamma);
}

TEST(StandardImageParameters, CodeNamesAndTheirFallBacks) {
  using Namer = const char* (*)(std::int32_t);
  struct Case {
    Namer f;
    std::int32_t code;
    const char* expected;
  };
  const Case cases[] = {
      {GetNclcMatrixString, 1, "kQTMatrix_ITU_R_709_2"},
      {GetNclcMatrixString, 2, "kQTMatrix_Unknown"},
      {GetNclcMatrixString, 6, "kQTMatrix_ITU_R_601_4"},
      {GetNclcMatrixString, 7, "kQTMatrix_SMPTE_240M_1995"},
      {GetNclcMatrixString, 0, "Unknown matrix"},
      {GetNclcMatrixString, 3, "Unknown matrix"},
      {GetNclcMatrixString, -1, "Unknown matrix"},
      {GetNclcMatrixString, 5, "Unknown matrix"},
      {GetNclcMatrixString, 65537, "Unknown matrix"},  // not truncated to 16 bits
      {GetNclcPrimariesString, 1, "kQTPrimaries_ITU_R709_2"},
      {GetNclcPrimariesString, 2, "kQTPrimaries_Unknown"},
      {GetNclcPrimariesString, 5, "kQTPrimaries_EBU_3213"},
      {GetNclcPrimariesString, 6, "kQTPrimaries_SMPTE_C"},
      {GetNclcPrimariesString, 7, "Unknown primary"},
      {GetNclcPrimariesString, 0, "Unknown primary"},
      {GetNclcPrimariesString, -6, "Unknown primary"},
      {GetNclcTransferFunctionString, 1, "kQTTransferFunction_ITU_R709_2"},
      {GetNclcTransferFunctionString, 2, "kQTTransferFunction_Unknown"},
      {GetNclcTransferFunctionString, 7, "kQTTransferFunction_SMPTE_240M_1995"},
      {GetNclcTransferFunctionString, 6, "Unknown transfer function"},
      {GetNclcTransferFunctionString, 0, "Unknown transfer function"},
      {GetNclcTransferFunctionString, 0x7FFFFFFF, "Unknown transfer function"},
  };
  // The three tables accept different codes, so a number valid in one may be unknown in another: 6
  // names a matrix and a set of primaries but no transfer function. An unlisted code gets a fixed
  // text and not a null pointer, so callers can print the result directly.
  for (const Case& c : cases) EXPECT_STREQ(c.f(c.code), c.expected) << c.code;

  // The NTSC colour parameters by name.
  EXPECT_STREQ(GetNclcPrimariesString(kImColorParamsNTSC.primaries), "kQTPrimaries_SMPTE_C");
  EXPECT_STREQ(GetNclcTransferFunctionString(kImColorParamsNTSC.transferFunction), "kQTTransferFunction_Unknown");
  EXPECT_STREQ(GetNclcMatrixString(kImColorParamsNTSC.matrix), "kQTMatrix_ITU_R_601_4");
  // Names are constants: the same storage on every call.
  EXPECT_EQ(GetNclcMatrixString(1), GetNclcMatrixString(1));
}

TEST(StandardImageParameters, HDColourParametersInStoredOrder) {
  // Ten bytes: the four-character type, then three 16-bit numbers with the high byte first.
  // Padding at the end of the record would make the vectors differ in length.
  const std::vector<std::uint8_t> expected = {'n', 'c', 'l', 'c', 0, 1, 0, 1, 0, 1};
  EXPECT_EQ(bytesOf(stored(kImColorParamsHD, EndianSwapNCLC)), expected);
  // Calls the swap directly, without the helper's host check, to show that the swap alone produces
  // the stored bytes.
  if (kLittleEndianHost) {
    NCLCColorInfoImageDescriptionExtension copy = kImColorParamsHD;
    EndianSwapNCLC(&copy);
    EXPECT_EQ(bytesOf(copy), expected);
  }
}

qt::OwnedHandle plainDescription(std::int16_t height = 1080) {
  const auto bytes = m2dtest::imageDescription(qt::FOUR_CHAR_CODE("r10k"), 1920, height, 24, "test", {});
  return qt::NewHandleFromBytes(bytes.data(), bytes.size());
}

// AddImageDescExtension keeps the bytes it is given, so the record must be in stored order
// beforehand. A failed assertion here leaves only this helper; the calling test goes on and fails
// at its own checks.
template <class Record>
void addStored(qt::Handle desc, qt::OSType type, const Record& r, void (*swap)(Record*)) {
  const Record s = stored(r, swap);
  ASSERT_EQ(AddImageDescExtension(desc, type, sizeof s, &s), qt::noErr);
}

// Returns a value, so it cannot use the ASSERT macros, which return without one. On failure it
// records the error and hands back a zeroed record.
template <class Record>
Record readBack(qt::Handle desc, qt::OSType type, void (*swap)(Record*)) {
  qt::OwnedHandle data;
  Record r{};
  EXPECT_EQ(GetImageDescriptionExtensionData(desc, type, &data), qt::noErr);
  // Checked before the copy below, which reads a full record from the handle whatever its size.
  if (!data || data->size() != sizeof r) {
    ADD_FAILURE() << "extension missing or of the wrong size";
    return r;
  }
  std::memcpy(&r, data->data(), sizeof r);
  return stored(r, swap);  // the swap is its own inverse
}

TEST(StandardImageParameters, AddedConstantsReadBackAsTheSameValues) {
  struct Colour {
    const char* name;
    const NCLCColorInfoImageDescriptionExtension& rec;
    qt::Fixed gamma;  // what GetImageInfo makes of it
    // Without transfer function 1 the gamma comes from a gama fetch, which finds none.
    qt::OSErr status;
  };
  // HD has transfer function 1, so its gamma comes from the colour record and the status is noErr.
  // NTSC and PAL have 2, so they end with the default gamma and -1, yet their matrix must still
  // arrive as the colour space.
  for (const Colour& c : {Colour{"HD", kImColorParamsHD, kNclcTransfer709Gamma, qt::noErr},
                          Colour{"NTSC", kImColorParamsNTSC, kDefaultImageGamma, -1},
                          Colour{"PAL", kImColorParamsPAL, kDefaultImageGamma, -1}}) {
    SCOPED_TRACE(c.name);
    auto desc = plainDescription();
    addStored(desc.get(), kColorInfoImageDescriptionExtensionType, c.rec, EndianSwapNCLC);
    qt::Fixed gamma = 0;
    std::uint16_t colorSpace = 0;
    EXPECT_EQ(GetImageInfo(desc.get(), &gamma, &colorSpace), c.status);
    EXPECT_EQ(colorSpace, c.rec.matrix);
    EXPECT_EQ(gamma, c.gamma);
    EXPECT_EQ(bytesOf(readBack(desc.get(), kColorInfoImageDescriptionExtensionType, EndianSwapNCLC)), bytesOf(c.rec));
  }

  for (const FieldInfoImageDescriptionExtension* f :
       {&kImFieldsNTSC, &kImFieldsPAL, &kImFieldsHDi, &kImFieldsProg, &kImFieldUnknown}) {
    auto desc = plainDescription(720);  // a height whose derived fields differ from every constant
    addStored(desc.get(), kFieldInfoImageDescriptionExtensionType, *f, EndianSwapFIEL);
    std::uint8_t count = 99, order = 99;
    // The status proves that the values came from the extension: without one, GetFieldExtData
    // derives them from the height and returns -1. Even the Unknown constant, with both numbers 0,
    // must be passed on as stored.
    EXPECT_EQ(GetFieldExtData(desc.get(), &count, &order), qt::noErr);
    EXPECT_EQ(count, f->fieldCount);
    EXPECT_EQ(order, f->fieldOrderings);
  }

  {
    auto desc = plainDescription();
    const GammaImageDescriptionExtension g{kImGamma601 + 1};  // not the default, so the reader is seen
    addStored(desc.get(), kGammaImageDescriptionExtensionType, g, EndianSwapGAMA);
    qt::Fixed gamma = 0;
    std::uint16_t colorSpace = 0;
    // The status is not checked here; the gamma alone shows the source, since the fallback would
    // be lower by one.
    GetImageInfo(desc.get(), &gamma, &colorSpace);
    EXPECT_EQ(gamma, kImGamma601 + 1);
  }

  // GetImageInfo and GetFieldExtData do not report aspect or aperture, so these records are
  // fetched raw, swapped back and compared byte by byte.
  for (const PixelAspectRatioImageDescriptionExtension* p :
       {&kImAspectNTSC, &kImAspectNTSC_AE, &kImAspectPAL, &kImAspectPAL_AE, &kImAspectHD}) {
    auto desc = plainDescription();
    addStored(desc.get(), kPixelAspectRatioImageDescriptionExtensionType, *p, EndianSwapPASP);
    EXPECT_EQ(bytesOf(readBack(desc.get(), kPixelAspectRatioImageDescriptionExtensionType, EndianSwapPASP)),
              bytesOf(*p));
  }
  for (const CleanApertureImageDescriptionExtension* a :
       {&kImApertureNTSC, &kImAperturePAL, &kImApertureHD1080, &kImApertureHD720}) {
    auto desc = plainDescription();
    addStored(desc.get(), kCleanApertureImageDescriptionExtensionType, *a, EndianSwapCLAP);
    EXPECT_EQ(bytesOf(readBack(desc.get(), kCleanApertureImageDescriptionExtensionType, EndianSwapCLAP)), bytesOf(*a));
  }
}

// What ffprobe reads of the first video stream: key=value lines of the given entries.
std::map<std::string, std::string> ffprobeVideoStream(const std::string& path, const std::string& entries) {
  // Error output is merged into the pipe so that nothing is lost on the terminal; messages without
  // an equals sign are dropped by the parser below. Without the wrappers, each line is a bare
  // key=value pair.
  const std::string command = "ffprobe -v error -select_streams v:0 -show_entries stream=" + entries +
                              " -of default=noprint_wrappers=1 '" + path + "' 2>&1";
  std::map<std::string, std::string> values;
  FILE* pipe = ::popen(command.c_str(), "r");
  // If the shell cannot be started the map stays empty, and the caller's comparisons fail because
  // a missing key reads as an empty string.
  if (pipe == nullptr) return values;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // Splits at the first equals sign, so a value may contain more of them.
    const auto eq = text.find('=');
    if (eq != std::string::npos) values[text.substr(0, eq)] = text.substr(eq + 1);
  }
  // pclose waits for ffprobe and gives its exit status. It comes after the loop has drained the
  // pipe, so the program is not cut off while still writing.
  EXPECT_EQ(::pclose(pipe), 0) << command;
  return values;
}

TEST(StandardImageParameters, FlattenedMovieWithHDColourAndProgressiveFieldsReadsSoInFfprobe) {
  constexpr std::int16_t kWidth = 16, kHeight = 8;
  const auto plain = m2dtest::imageDescription(qt::FOUR_CHAR_CODE("r10k"), kWidth, kHeight, 24, "test", {});
  auto desc = qt::NewHandleFromBytes(plain.data(), plain.size());
  addStored(desc.get(), kColorInfoImageDescriptionExtensionType, kImColorParamsHD, EndianSwapNCLC);
  addStored(desc.get(), kFieldInfoImageDescriptionExtensionType, kImFieldsProg, EndianSwapFIEL);

  m2dtest::MovieBuilder b;
  m2dtest::TrackShape video;
  video.mediaType = qt::VideoMediaType;
  // At 2400 units a second, each duration of 100 lasts 1/24 s.
  video.timeScale = 2400;
  // Track sizes are 16.16 fixed point, so 16 pixels become 0x100000.
  video.width = static_cast<qt::Fixed>(kWidth) << 16;
  video.height = static_cast<qt::Fixed>(kHeight) << 16;
  video.durations = {100, 100, 100};
  // Four bytes a pixel: 16 x 8 x 4 = 512 bytes for each sample.
  video.sampleSize = static_cast<std::size_t>(kWidth) * kHeight * 4;  // a whole r10k frame
  // Copied only after both extensions were added, because the handle grows with each one and the
  // track keeps its own bytes.
  video.description.assign(desc->data(), desc->data() + desc->size());
  b.addTrack(video);

  const std::filesystem::path dir = std::filesystem::path(MOV2DPX_BINARY_DIR) / "test-output" / "imagedesc";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "hd_colour_progressive.mov").string();
  // Removes the file of an earlier run, so a write that produced nothing cannot pass on old
  // contents.
  std::filesystem::remove(path);
  ASSERT_EQ(b.write(path), qt::noErr) << b.firstError();

  auto seen = ffprobeVideoStream(path, "codec_tag_string,color_primaries,color_transfer,color_space,field_order");
  // The tag confirms that the probe reached the intended track. The three bt709 values come from
  // the 1, 1, 1 of the colour record, and "progressive" from the field count of 1.
  EXPECT_EQ(seen["codec_tag_string"], "r10k");
  EXPECT_EQ(seen["color_primaries"], "bt709");
  EXPECT_EQ(seen["color_transfer"], "bt709");
  EXPECT_EQ(seen["color_space"], "bt709");
  EXPECT_EQ(seen["field_order"], "progressive");
}

}  // namespace
