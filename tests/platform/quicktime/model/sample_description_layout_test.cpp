// Stored (big-endian) sample descriptions <-> the in-memory form: fixed part in host order, the
// rest byte for byte as stored, and back again unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/quicktime/core/sample_descriptions.h"
#include "platform/quicktime/model/movie.h"

namespace qt::engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Converts hand-built stored descriptions to memory and back, checking fields, tails and sizes on
// the way. The helpers write big-endian values at fixed byte offsets, and the tests copy the
// converted bytes into the matching struct to read them in host order. Three fixed parts are
// covered: 86 bytes for images, 34 for time code and 16 for other media. What follows the fixed
// part must survive both directions unchanged. The helpers do not grow the vector, so the caller
// must size it before writing a field.
void put16(Bytes& b, std::size_t at, std::uint16_t v) { StoreBE16(b.data() + at, v); }
void put32(Bytes& b, std::size_t at, std::uint32_t v) { StoreBE32(b.data() + at, v); }

Bytes storedImage(const Bytes& tail) {
  Bytes b(86, 0);
  // The size field covers the whole record, tail included: with the 12-byte gama atom it is 86 +
  // 12 = 98.
  put32(b, 0, static_cast<std::uint32_t>(86 + tail.size()));
  put32(b, 4, FOUR_CHAR_CODE("r10k"));
  // Neighbouring 16-bit fields get different values, 1, 2 and 3, so a conversion that mixes them
  // up shows.
  put16(b, 14, 1);
  put16(b, 16, 2);
  put16(b, 18, 3);
  put32(b, 20, FOUR_CHAR_CODE("FFMP"));
  put32(b, 24, 0x200);
  put32(b, 28, 0x300);
  put16(b, 32, 1920);
  put16(b, 34, 1080);
  put32(b, 36, 0x00480000);
  put32(b, 40, 0x00470000);
  put16(b, 48, 1);
  // The name is a length-prefixed string: a count of 3, then the letters. It is bytes, not a
  // number, so it must keep its order in memory.
  b[50] = 3;
  b[51] = 'a';
  b[52] = 'b';
  b[53] = 'c';
  put16(b, 82, 24);
  // The field is signed in memory, so 0xFFFF must come back as -1 rather than 65535.
  put16(b, 84, 0xFFFF);
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

TEST(SampleDescriptionLayout, ImageFixedPartInHostOrderTailAsStored) {
  const Bytes gama = {0, 0, 0, 12, 'g', 'a', 'm', 'a', 0, 2, 0x33, 0x33};
  const Bytes stored = storedImage(gama);
  const Bytes memory = DescriptionToMemory(VideoMediaType, stored);
  ASSERT_EQ(memory.size(), stored.size());
  ImageDescription id;
  // Copying avoids reading a struct through a pointer into a byte buffer. The size check before it
  // ensures there are enough bytes to copy.
  std::memcpy(&id, memory.data(), sizeof id);
  // The unary plus makes a temporary value, so EXPECT_EQ does not bind a reference to a struct
  // field that may be unaligned.
  EXPECT_EQ(+id.idSize, 98);
  EXPECT_EQ(+id.cType, FOUR_CHAR_CODE("r10k"));
  EXPECT_EQ(+id.dataRefIndex, 1);
  EXPECT_EQ(+id.version, 2);
  EXPECT_EQ(+id.revisionLevel, 3);
  EXPECT_EQ(+id.vendor, static_cast<std::int32_t>(FOUR_CHAR_CODE("FFMP")));
  EXPECT_EQ(+id.temporalQuality, 0x200);
  EXPECT_EQ(+id.spatialQuality, 0x300);
  EXPECT_EQ(+id.width, 1920);
  EXPECT_EQ(+id.height, 1080);
  EXPECT_EQ(+id.hRes, 0x00480000);
  EXPECT_EQ(+id.vRes, 0x00470000);
  EXPECT_EQ(+id.frameCount, 1);
  EXPECT_EQ(std::memcmp(id.name, "\3abc", 4), 0);
  EXPECT_EQ(+id.depth, 24);
  EXPECT_EQ(+id.clutID, -1);
  // The tail starts at byte 86 and stays big-endian, although the fields before it were swapped.
  EXPECT_EQ(Bytes(memory.begin() + 86, memory.end()), gama);

  EXPECT_EQ(DescriptionToStored(VideoMediaType, memory.data(), memory.size()), stored);
}

TEST(SampleDescriptionLayout, TimeCodeDefinitionAndReelNameAtom) {
  // Exactly the fixed part, with no room for user data. Its size field stays 0 until each variant
  // below knows its final length.
  Bytes stored(34, 0);
  put32(stored, 4, FOUR_CHAR_CODE("tmcd"));
  put16(stored, 14, 1);
  put32(stored, 20, tcDropFrame | tc24HourMax);
  put32(stored, 24, 30000);
  put32(stored, 28, 1001);
  stored[32] = 30;
  const Bytes name = {0, 0, 0, 16, 'n', 'a', 'm', 'e', 0, 4, 0, 0, 'r', 'e', 'e', 'l'};
  Bytes withName = stored;
  withName.insert(withName.end(), name.begin(), name.end());
  // Patched after the append because only now is the length known: 34 + 16 = 50.
  put32(withName, 0, static_cast<std::uint32_t>(withName.size()));

  const Bytes memory = DescriptionToMemory(TimeCodeMediaType, withName);
  ASSERT_EQ(memory.size(), withName.size());
  TimeCodeDescription tc;
  std::memcpy(&tc, memory.data(), sizeof tc);
  EXPECT_EQ(+tc.descSize, 50);
  EXPECT_EQ(+tc.dataFormat, FOUR_CHAR_CODE("tmcd"));
  EXPECT_EQ(+tc.dataRefIndex, 1);
  // These are the description's own flags at byte 16, left at zero. The time code definition has
  // separate flags at byte 20, so a mix-up of the two would show.
  EXPECT_EQ(+tc.flags, 0);
  EXPECT_EQ(+tc.timeCodeDef.flags, tcDropFrame | tc24HourMax);
  EXPECT_EQ(+tc.timeCodeDef.fTimeScale, 30000);
  EXPECT_EQ(+tc.timeCodeDef.frameDuration, 1001);
  EXPECT_EQ(+tc.timeCodeDef.numFrames, 30);
  // The name atom begins directly at byte 34, so the tail comparison starts there.
  EXPECT_EQ(Bytes(memory.begin() + 34, memory.end()), name);
  EXPECT_EQ(DescriptionToStored(TimeCodeMediaType, memory.data(), memory.size()), withName);

  // Without user data the record is still whole in memory: srcReference reads as zero.
  put32(stored, 0, 34);
  const Bytes bare = DescriptionToMemory(TimeCodeMediaType, stored);
  // The result is longer than the 34 stored bytes: it is filled up to the full struct, which makes
  // the copy below stay within the block. The size field in memory is raised to match.
  ASSERT_EQ(bare.size(), sizeof(TimeCodeDescription));
  std::memcpy(&tc, bare.data(), sizeof tc);
  EXPECT_EQ(+tc.descSize, static_cast<std::int32_t>(sizeof tc));
  EXPECT_EQ(+tc.srcReference, 0);
  EXPECT_EQ(+tc.timeCodeDef.frameDuration, 1001);
}

TEST(SampleDescriptionLayout, OtherMediaConvertOnlyTheCommonHead) {
  // The filler is non-zero so that a tail that was cleared or dropped would be noticed. The writes
  // below replace bytes 0 to 15, leaving the filler from byte 16 on.
  Bytes stored(36, 0xAB);
  put32(stored, 0, 36);
  put32(stored, 4, FOUR_CHAR_CODE("lpcm"));
  put32(stored, 8, 0);
  put16(stored, 12, 0);
  put16(stored, 14, 2);
  const Bytes memory = DescriptionToMemory(SoundMediaType, stored);
  ASSERT_EQ(memory.size(), stored.size());
  SampleDescription sd;
  std::memcpy(&sd, memory.data(), sizeof sd);
  EXPECT_EQ(+sd.descSize, 36);
  EXPECT_EQ(+sd.dataFormat, FOUR_CHAR_CODE("lpcm"));
  EXPECT_EQ(+sd.dataRefIndex, 2);
  // Only the 16-byte head is converted; the sound-specific fields behind it are still as stored,
  // so code using them must do its own byte swapping.
  EXPECT_EQ(Bytes(memory.begin() + 16, memory.end()), Bytes(stored.begin() + 16, stored.end()));
  EXPECT_EQ(DescriptionToStored(SoundMediaType, memory.data(), memory.size()), stored);
}

TEST(SampleDescriptionLayout, TooShortForTheFixedPartGivesNothing) {
  struct Case {
    OSType mediaType;
    std::size_t size;
  };
  // The first three sizes are one byte short of their fixed parts of 86, 34 and 16; the last is an
  // empty block.
  for (const Case c :
       {Case{VideoMediaType, 85}, Case{TimeCodeMediaType, 33}, Case{SoundMediaType, 15}, Case{VideoMediaType, 0}}) {
    SCOPED_TRACE(c.size);
    const Bytes b(c.size, 0);
    EXPECT_TRUE(DescriptionToMemory(c.mediaType, b).empty());
    // Both directions signal failure by an empty vector, so callers have to test for that before
    // using the result.
    EXPECT_TRUE(DescriptionToStored(c.mediaType, b.data(), b.size()).empty());
  }
}

TEST(SampleDescriptionLayout, StoredSizeFollowsTheSizeFieldNotTheBlock) {
  const Bytes stored = storedImage({});
  Bytes memory = DescriptionToMemory(VideoMediaType, stored);
  // The block is now 96 bytes while its size field still says 86, and the ten extra bytes must not
  // reach the stored form.
  memory.resize(memory.size() + 10, 0xEE);  // slack of a larger handle
  EXPECT_EQ(DescriptionToStored(VideoMediaType, memory.data(), memory.size()), stored);

  // A size field past the block, or below the fixed part, gives way to the block's size.
  for (std::int32_t bogus : {0, 40, 1 << 30, -5}) {
    SCOPED_TRACE(bogus);
    Bytes m = DescriptionToMemory(VideoMediaType, stored);
    // Written in host order, since this is the in-memory form; a big-endian write would test a
    // different number on a little-endian machine.
    std::memcpy(m.data(), &bogus, sizeof bogus);
    const Bytes back = DescriptionToStored(VideoMediaType, m.data(), m.size());
    ASSERT_EQ(back.size(), 86u);
    // The stored size field must be corrected too, not just the length of the output, or the bogus
    // value would be passed on.
    EXPECT_EQ(LoadBE32(back.data()), 86u);
  }
}

}  // namespace
}  // namespace qt::engine
