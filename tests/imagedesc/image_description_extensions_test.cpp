/*
 * Checks the functions that find, decode, add and remove extensions of an image description held
 * in a handle. Each test builds a description in memory with chosen extensions, calls the function
 * under test, and checks both the status and the outputs. The two are separate results: several
 * readers fill in a default or derived value while still returning -1 for a missing extension.
 * Outputs are first set to values the case does not expect, which shows whether the reader wrote
 * them. Adding and removing are confirmed by counting extensions and rereading the stored bytes.
 */
#include "imagedesc/image_description_extensions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/movie_builder.h"

namespace {

using m2dtest::Extension;
namespace ext = m2dtest::ext;

constexpr qt::OSType kColr = kColorInfoImageDescriptionExtensionType;
constexpr qt::OSType kGama = kGammaImageDescriptionExtensionType;
constexpr qt::OSType kDpxE = kDPXEndianImageDescriptionExtensionType;
constexpr qt::OSType kRnge = kRangeImageDescriptionExtensionType;
constexpr qt::OSType kFiel = kFieldInfoImageDescriptionExtensionType;

// The height matters only to tests without a field extension, where the field layout is worked out
// from it. The extensions go in as listed, so the last one listed is the one the readers pick.
qt::OwnedHandle Description(const std::vector<Extension>& extensions, std::int16_t height = 48) {
  const m2dtest::Bytes bytes =
      m2dtest::imageDescription(qt::FOUR_CHAR_CODE("r10k"), 64, height, 24, "test", extensions);
  return qt::NewHandleFromBytes(bytes.data(), bytes.size());
}

// Starts at -1, which no count can be, so a failed call cannot pass for "none of this type".
long Count(qt::Handle desc, qt::OSType type) {
  long n = -1;
  EXPECT_EQ(qt::CountImageDescriptionExtensionType(desc, type, &n), qt::noErr);
  return n;
}

// The last extension of the type as raw bytes.
m2dtest::Bytes LastPayload(qt::Handle desc, qt::OSType type) {
  // An absent extension and an empty one both come back as no bytes. Tests that must tell them
  // apart use Count instead.
  qt::OwnedHandle data;
  if (GetImageDescriptionExtensionData(desc, type, &data) != qt::noErr || !data) return {};
  return m2dtest::Bytes(data->data(), data->data() + data->size());
}

TEST(GetImageDescriptionExtensionData, GivesTheLastOfTheTypeAndLeavesTheOutHandleWhenNone) {
  auto desc = Description({ext::gama(0x10000), ext::gama(0x18000)});
  EXPECT_EQ(LastPayload(desc.get(), kGama), ext::gama(0x18000).payload);

  // The caller's handle must survive a failed fetch. The same pointer afterwards shows that it was
  // neither released nor replaced by an empty one.
  qt::OwnedHandle untouched = qt::NewHandle(3);
  qt::Handle before = untouched.get();
  EXPECT_EQ(GetImageDescriptionExtensionData(desc.get(), kColr, &untouched), -1);
  EXPECT_EQ(untouched.get(), before);
}

TEST(GetImageDescriptionExtensionData, TruncatedOrNullDescriptionIsNotRead) {
  auto full = Description({ext::gama(0x10000)});
  // Only the first 60 bytes of the fixed part: nothing is read past the end.
  qt::OwnedHandle shortDesc = qt::NewHandleFromBytes(full->data(), 60);
  qt::OwnedHandle data;
  EXPECT_EQ(GetImageDescriptionExtensionData(shortDesc.get(), kGama, &data), qt::paramErr);
  EXPECT_EQ(GetImageDescriptionExtensionData(nullptr, kGama, &data), qt::paramErr);
  EXPECT_FALSE(data);

  // The two readers treat an unreadable description differently. GetImageInfo still hands out its
  // default gamma and colour space with the error, while GetFieldExtData leaves its outputs as
  // they were.
  qt::Fixed gamma = 0;
  std::uint16_t cs = 0;
  EXPECT_NE(GetImageInfo(shortDesc.get(), &gamma, &cs), qt::noErr);
  EXPECT_EQ(gamma, kDefaultImageGamma);
  EXPECT_EQ(cs, kDefaultImageColorSpace);
  std::uint8_t count = 77, order = 77;
  EXPECT_NE(GetFieldExtData(shortDesc.get(), &count, &order), qt::noErr);
  EXPECT_EQ(count, 77);  // no height to derive from
}

struct ImageInfoCase {
  const char* name;
  std::vector<Extension> extensions;
  qt::OSErr status;
  qt::Fixed gamma;
  std::uint16_t colorSpace;
};

TEST(GetImageInfo, ColrDecidesColourSpaceAndGammaForTransfer1ElseGamaElseDefaults) {
  // Gamma is 16.16 fixed point: 144179 is about 2.2, 145636 about 2.2222 and 0x18000 is 1.5. The
  // colour space is the third nclc number, so 1, 2, 7 gives 7. Transfer 1 settles the gamma and
  // the status by itself; otherwise both follow the gama lookup, and -1 means none was found. A
  // gama that is too short counts as found, so its status is 0 although the default gamma is used.
  const std::vector<ImageInfoCase> cases = {
      {"none", {}, -1, 144179, 6},
      {"nclc 1,1,1 beats gama", {ext::colrNclc(1, 1, 1), ext::gama(0x18000)}, 0, 145636, 1},
      {"nclc transfer 2 then gama 1.5", {ext::colrNclc(5, 2, 6), ext::gama(0x18000)}, 0, 0x18000, 6},
      {"nclc transfer 2, no gama", {ext::colrNclc(1, 2, 7)}, -1, 144179, 7},
      {"non-nclc colr ignored", {ext::colrOther(qt::FOUR_CHAR_CODE("prof"), {1, 2, 3, 4, 5, 6}), ext::gama(0x20000)},
       0, 0x20000, 6},
      {"two gama: the second counts", {ext::gama(0x10000), ext::gama(0x28000)}, 0, 0x28000, 6},
      {"short colr falls back", {Extension{kColr, {'n', 'c', 'l', 'c', 0, 1}}}, -1, 144179, 6},
      {"short gama falls back", {Extension{kGama, {0, 1}}}, 0, 144179, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto desc = Description(c.extensions);
    qt::Fixed gamma = 0;
    std::uint16_t cs = 0;
    EXPECT_EQ(GetImageInfo(desc.get(), &gamma, &cs), c.status);
    EXPECT_EQ(gamma, c.gamma);
    EXPECT_EQ(cs, c.colorSpace);
  }
}

TEST(Get32BitExtensions, ValueReadBigEndianOrDefault) {
  struct Case {
    std::vector<Extension> extensions;
    qt::OSErr dpxStatus;
    std::uint32_t endian;
    qt::OSErr rangeStatus;
    std::uint32_t range;
  };
  const std::vector<Case> cases = {
      {{}, -1, 1, -1, 0},
      {{ext::dpxE(0), ext::rnge(0x01020304)}, 0, 0, 0, 0x01020304},
      {{ext::dpxE(7)}, 0, 7, -1, 0},
      {{Extension{kDpxE, {0, 0}}}, 0, 1, -1, 0},  // too short for the record
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // The status says whether an extension exists, not whether its value was usable. Two bytes of
    // endian data give status 0 with the default 1, whereas a missing extension gives the same 1
    // with status -1. The range default is 0.
    auto desc = Description(cases[i].extensions);
    std::uint32_t endian = 99, range = 99;
    EXPECT_EQ(GetDpxEExtData(desc.get(), &endian), cases[i].dpxStatus);
    EXPECT_EQ(endian, cases[i].endian);
    EXPECT_EQ(GetRangeExtData(desc.get(), &range), cases[i].rangeStatus);
    EXPECT_EQ(range, cases[i].range);
    EXPECT_EQ(GetDpxEExtData(desc.get(), nullptr), cases[i].dpxStatus);  // null output: nothing written
  }
}

TEST(GetFieldExtData, FromTheExtensionOrDerivedFromTheHeight) {
  {
    auto desc = Description({ext::fiel(2, 9)}, 480);
    std::uint8_t count = 0, order = 0;
    EXPECT_EQ(GetFieldExtData(desc.get(), &count, &order), qt::noErr);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(order, 9);
    EXPECT_EQ(GetFieldExtData(desc.get(), nullptr, nullptr), qt::noErr);
  }
  struct Case {
    std::int16_t height;
    std::uint8_t count, order;
  };
  // The heights sit on the edges of the rule. 701 and 799 give one field while 700 and 800 give
  // two, and the order changes from 14 at 529 to 9 at 530. The status stays -1 because the values
  // are derived, not read.
  for (const Case& c : {Case{720, 1, 0}, Case{701, 1, 0}, Case{799, 1, 0}, Case{700, 2, 9}, Case{486, 2, 14},
                        Case{529, 2, 14}, Case{530, 2, 9}, Case{576, 2, 9}, Case{1080, 2, 9}, Case{800, 2, 9}}) {
    SCOPED_TRACE(c.height);
    auto desc = Description({}, c.height);
    std::uint8_t count = 0, order = 0;
    EXPECT_EQ(GetFieldExtData(desc.get(), &count, &order), -1);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(order, c.order);
  }
}

TEST(AddImageDescExtension, AddsOnceInStoredOrderAndNeverReplaces) {
  auto desc = Description({});
  const std::uint8_t stored[4] = {0, 0, 0, 0};
  EXPECT_EQ(AddImageDescExtension(desc.get(), kDpxE, 4, stored), qt::noErr);
  EXPECT_EQ(Count(desc.get(), kDpxE), 1);
  // Neither this 9 nor the reader's default of 1 is the expected result, so a 0 can only have come
  // from the extension just added.
  std::uint32_t endian = 9;
  EXPECT_EQ(GetDpxEExtData(desc.get(), &endian), qt::noErr);
  EXPECT_EQ(endian, 0u);

  // A second add of the same type must fail before it touches the handle: the size stays the same
  // and the first value remains.
  const std::size_t sizeBefore = desc->size();
  const std::uint8_t other[4] = {0, 0, 0, 1};
  EXPECT_EQ(AddImageDescExtension(desc.get(), kDpxE, 4, other), -1);
  EXPECT_EQ(desc->size(), sizeBefore);
  EXPECT_EQ(LastPayload(desc.get(), kDpxE), (m2dtest::Bytes{0, 0, 0, 0}));

  // A zero-size extension is added empty; a null source with a size is refused.
  EXPECT_EQ(AddImageDescExtension(desc.get(), kRnge, 0, nullptr), qt::noErr);
  EXPECT_EQ(Count(desc.get(), kRnge), 1);
  EXPECT_EQ(AddImageDescExtension(desc.get(), kFiel, 2, nullptr), qt::paramErr);
  EXPECT_EQ(Count(desc.get(), kFiel), 0);
}

TEST(RemoveImageDescExtension, ByIndexLastOrAll) {
  // Index 0 removes all of the type, -1 the last, and a positive index counts from 1. Three
  // different gammas show which one went, since the count alone would be 2 for either single
  // removal.
  const auto three = [] { return Description({ext::gama(0x10000), ext::gama(0x20000), ext::gama(0x30000)}); };
  {
    auto desc = three();
    EXPECT_EQ(RemoveImageDescExtension(desc.get(), kGama, 0), qt::noErr);
    EXPECT_EQ(Count(desc.get(), kGama), 0);
  }
  {
    auto desc = three();
    EXPECT_EQ(RemoveImageDescExtension(desc.get(), kGama, -1), qt::noErr);
    EXPECT_EQ(Count(desc.get(), kGama), 2);
    EXPECT_EQ(LastPayload(desc.get(), kGama), ext::gama(0x20000).payload);
  }
  {
    auto desc = three();
    EXPECT_EQ(RemoveImageDescExtension(desc.get(), kGama, 1), qt::noErr);
    EXPECT_EQ(Count(desc.get(), kGama), 2);
    // The last gamma is still 0x30000, so index 1 took an earlier one and did not act as "last".
    EXPECT_EQ(LastPayload(desc.get(), kGama), ext::gama(0x30000).payload);
  }
  {
    // An index past the last names none: nothing is removed.
    auto desc = Description({ext::gama(0x10000), ext::gama(0x20000)});
    EXPECT_EQ(RemoveImageDescExtension(desc.get(), kGama, 5), -1);
    EXPECT_EQ(Count(desc.get(), kGama), 2);
  }
  {
    auto desc = Description({ext::dpxE(1)});
    EXPECT_EQ(RemoveImageDescExtension(desc.get(), kGama, 0), qt::noErr);  // none of the type: no removal
    EXPECT_EQ(RemoveImageDescExtension(desc.get(), kGama, 1), -1);
    EXPECT_NE(RemoveImageDescExtension(desc.get(), kGama, -1), qt::noErr);  // the platform's status for number 0
    EXPECT_EQ(Count(desc.get(), kDpxE), 1);
  }
  // A handle with no bytes is refused like a null one, even for "remove all", which succeeds on a
  // valid description that has none of the type.
  qt::OwnedHandle empty = qt::NewHandle(0);
  EXPECT_EQ(RemoveImageDescExtension(empty.get(), kGama, 0), qt::paramErr);
  EXPECT_EQ(RemoveImageDescExtension(nullptr, kGama, 0), qt::paramErr);
}

TEST(ExtensionReaders, NeverChangeTheDescription) {
  // The readers turn big-endian values into host order, and that must not happen inside the
  // caller's handle. No range extension is present, so the path for a missing type is covered too.
  auto desc = Description({ext::colrNclc(1, 1, 1), ext::gama(0x18000), ext::dpxE(0), ext::fiel(2, 14)});
  const m2dtest::Bytes before(desc->data(), desc->data() + desc->size());
  qt::Fixed gamma = 0;
  std::uint16_t cs = 0;
  std::uint32_t v = 0;
  std::uint8_t a = 0, b = 0;
  GetImageInfo(desc.get(), &gamma, &cs);
  GetDpxEExtData(desc.get(), &v);
  GetRangeExtData(desc.get(), &v);
  GetFieldExtData(desc.get(), &a, &b);
  EXPECT_EQ(m2dtest::Bytes(desc->data(), desc->data() + desc->size()), before);
}

}  // namespace
