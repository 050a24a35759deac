/*
 * Feeds each record swap known numbers and compares every field with its byte-reversed value. The
 * records are changed in place through a pointer, so the results are read from the same object.
 * Expected values are plain integers, so the checks hold on a host of either byte order.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "imagedesc/extension_records.h"

namespace {

// Each swap reverses every multi-byte field and leaves single bytes alone; twice is the identity.
TEST(EndianSwap, NclcReversesTypeAndEachCode) {
  NCLCColorInfoImageDescriptionExtension r{0x6E636C63, 0x0102, 0x0304, 0x0506};
  EndianSwapNCLC(&r);
  EXPECT_EQ(r.colorParamType, 0x636C636Eu);
  EXPECT_EQ(r.primaries, 0x0201);
  EXPECT_EQ(r.transferFunction, 0x0403);
  EXPECT_EQ(r.matrix, 0x0605);
  EndianSwapNCLC(&r);
  EXPECT_EQ(r.colorParamType, 0x6E636C63u);
  EXPECT_EQ(r.matrix, 0x0506);
}

TEST(EndianSwap, ThirtyTwoBitRecords) {
  DPXEndianImageDescriptionExtension d{0x11223344};
  EndianSwapDpxE(&d);
  EXPECT_EQ(d.endian, 0x44332211u);
  RangeImageDescriptionExtension r{0x000000FF};
  EndianSwapRNGE(&r);
  EXPECT_EQ(r.range, 0xFF000000u);
  GammaImageDescriptionExtension g{0x00023333};
  EndianSwapGAMA(&g);
  EXPECT_EQ(static_cast<std::uint32_t>(g.gamma), 0x33330200u);
  PixelAspectRatioImageDescriptionExtension p{10, 11};
  EndianSwapPASP(&p);
  EXPECT_EQ(p.hSpacing, 0x0A000000u);
  EXPECT_EQ(p.vSpacing, 0x0B000000u);
}

TEST(EndianSwap, CleanApertureSwapsAllEightNumbers) {
  CleanApertureImageDescriptionExtension c{1, 2, 3, 4, 5, 6, 7, 8};
  EndianSwapCLAP(&c);
  // The eight fields are viewed as consecutive 32-bit words, so one loop covers them all. A field
  // holding 3 must become 0x03000000; a skipped field would still hold its small number.
  std::uint32_t words[8];
  std::memcpy(words, &c, sizeof words);
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(words[i], (i + 1) << 24) << i;
}

TEST(EndianSwap, FieldInfoIsUnchanged) {
  FieldInfoImageDescriptionExtension f{2, 14};
  EndianSwapFIEL(&f);
  EXPECT_EQ(f.fieldCount, 2);
  EXPECT_EQ(f.fieldOrderings, 14);
}

}  // namespace
