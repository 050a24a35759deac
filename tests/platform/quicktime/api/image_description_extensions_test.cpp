/*
 * Checks counting, fetching, adding and removing the extension atoms that follow the 86-byte fixed
 * part of an in-memory image description. Small builders make the stored bytes (atoms, colour
 * tables, terminators, damage), and description() puts them behind a fixed part whose idSize and
 * clutID may disagree with the data. The tests then compare whole byte ranges, so a stray change
 * to idSize, the fixed part or neighbouring atoms shows up. Extension indexes count from 1 within
 * one type. The expected sizes are sums of the parts: 12 for a gama atom, 18 for colr, 10 for
 * fiel.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/quicktime/api/movies.h"

namespace qt {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr OSType kColr = FOUR_CHAR_CODE("colr");
constexpr OSType kGama = FOUR_CHAR_CODE("gama");
constexpr OSType kFiel = FOUR_CHAR_CODE("fiel");
constexpr OSType kDpxE = FOUR_CHAR_CODE("DpxE");

// Stored atoms are big-endian, so the top byte goes first whatever the host order.
void appendBE32(Bytes& b, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The size field counts its own 8-byte header: a 4-byte payload gives 12, an empty one gives 8.
Bytes atom(OSType type, const Bytes& payload) {
  Bytes b;
  appendBE32(b, static_cast<std::uint32_t>(8 + payload.size()));
  appendBE32(b, type);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

// A colour table of n entries in its stored form; entry i's bytes are all i.
Bytes colorTable(int entries) {
  // The header holds the last index, not the count: 3 entries store 2, and 0 entries store -1 as
  // FF FF. With 8 bytes for each entry, a table takes 8 + 8 * entries bytes, so 32 for three.
  Bytes b = {0, 0, 0, 7, 0x80, 0, static_cast<std::uint8_t>((entries - 1) >> 8),
             static_cast<std::uint8_t>(entries - 1)};
  for (int i = 0; i < entries; ++i) b.insert(b.end(), 8, static_cast<std::uint8_t>(i));
  return b;
}

// An in-memory description: the fixed part in host order, then `tail` as stored. idSize is the
// whole length unless given.
OwnedHandle description(const Bytes& tail, std::int16_t clutID = -1, std::int64_t idSize = -1) {
  ImageDescription id{};
  id.cType = FOUR_CHAR_CODE("r10k");
  id.width = 64;
  id.height = 48;
  id.depth = 24;
  id.clutID = clutID;
  // A negative argument asks for the true length, so a negative stored idSize has to be passed as
  // 0x80000000, which this cast turns into the lowest 32-bit value.
  id.idSize = static_cast<std::int32_t>(idSize >= 0 ? idSize : static_cast<std::int64_t>(sizeof id + tail.size()));
  Bytes all(sizeof id);
  std::memcpy(all.data(), &id, sizeof id);
  all.insert(all.end(), tail.begin(), tail.end());
  return NewHandleFromBytes(all.data(), all.size());
}

Bytes bytesOf(Handle h) { return Bytes(h->data(), h->data() + h->size()); }
// idSize is the first field and is in host order, so it is copied out directly with no byte swap.
std::int32_t idSizeOf(Handle h) {
  std::int32_t v;
  std::memcpy(&v, h->data(), sizeof v);
  return v;
}

// Starts at -1, so a call that reports success without writing a count can't match an expected
// number.
long countOf(Handle desc, OSType type) {
  long n = -1;
  EXPECT_EQ(CountImageDescriptionExtensionType(desc, type, &n), noErr);
  return n;
}

// The index counts from 1. A failed fetch is recorded and then gives empty bytes, so the caller's
// comparison still runs without touching a null handle.
Bytes payloadOf(Handle desc, OSType type, long index) {
  OwnedHandle ext;
  const OSErr err = GetImageDescriptionExtension(desc, &ext, type, index);
  EXPECT_EQ(err, noErr) << "index " << index;
  return ext ? bytesOf(ext.get()) : Bytes{};
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

const Bytes kNclc = {'n', 'c', 'l', 'c', 0, 1, 0, 1, 0, 1};
// The two gamma payloads have the same length but different bytes, so a fetch shows which of the
// atoms it reached while the sizes stay easy to add up.
const Bytes kGamma22 = {0, 2, 0x33, 0x33};
const Bytes kGamma15 = {0, 1, 0x80, 0};
const Bytes kFields = {2, 14};

// What a walk sees in descriptions of many shapes, well-formed and damaged.
TEST(ImageDescriptionExtensions, CountsAndFetchesWholeAtomsOnly) {
  struct Case {
    const char* name;
    Bytes tail;
    std::int16_t clutID;
    std::int64_t idSize;  // -1: the whole handle
    long colr, gama, fiel;
    std::vector<Bytes> gammas;  // the gama payloads, in order
  };
  // Laid out as gama at 0, colr at 12 and gama at 30, 42 bytes in all; the idSize cases below cut
  // this layout at chosen places.
  const Bytes three = concat({atom(kGama, kGamma22), atom(kColr, kNclc), atom(kGama, kGamma15)});
  // An atom counts only if all of it lies inside both idSize and the handle, and the walk ends at
  // the first one that doesn't. With idSize 86 + 12 + 18 + 11, the last gama has 11 of its 12
  // bytes, so one gama is left. With 86 + 20, the 32-byte colour table doesn't fit and nothing
  // after it is read. A size below 8 also ends the walk, even when a good atom follows. An idSize
  // that is negative or larger than the handle gives way to the handle's real length, but one
  // below 86 leaves no extensions.
  const Case cases[] = {
      {"none", {}, -1, -1, 0, 0, 0, {}},
      {"several of one type", concat({three, atom(kGama, {})}), -1, -1, 1, 3, 0, {kGamma22, kGamma15, {}}},
      {"zero terminator", concat({three, Bytes(4, 0)}), -1, -1, 1, 2, 0, {kGamma22, kGamma15}},
      {"after a colour table", concat({colorTable(3), atom(kFiel, kFields), atom(kGama, kGamma15)}), 0, -1, 0, 1, 1,
       {kGamma15}},
      {"empty colour table", concat({colorTable(0), atom(kGama, kGamma15)}), 0, -1, 0, 1, 0, {kGamma15}},
      // Read without the table, the same bytes are no atoms at all (the seed 7 is a size below 8).
      {"colour table not announced", concat({colorTable(3), atom(kGama, kGamma15)}), -1, -1, 0, 0, 0, {}},
      {"colour table past the end", colorTable(3), 0, 86 + 20, 0, 0, 0, {}},
      {"colour table header cut", Bytes{0, 0, 0}, 0, -1, 0, 0, 0, {}},
      {"last atom past the end", concat({three, Bytes{0, 0, 0, 40, 'f', 'i', 'e', 'l', 2, 14}}), -1, -1, 1, 2, 0,
       {kGamma22, kGamma15}},
      {"atom header cut", concat({three, Bytes{0, 0, 0, 10, 'f', 'i'}}), -1, -1, 1, 2, 0, {kGamma22, kGamma15}},
      {"size 0 stops the walk", concat({atom(kColr, kNclc), Bytes{0, 0, 0, 0, 'g', 'a', 'm', 'a'}, atom(kGama, kGamma22)}),
       -1, -1, 1, 0, 0, {}},
      {"size 1 stops the walk", concat({atom(kColr, kNclc), Bytes{0, 0, 0, 1, 'g', 'a', 'm', 'a'}, atom(kGama, kGamma22)}),
       -1, -1, 1, 0, 0, {}},
      {"size 7 stops the walk", concat({atom(kColr, kNclc), Bytes{0, 0, 0, 7, 'g', 'a', 'm', 'a'}, atom(kGama, kGamma22)}),
       -1, -1, 1, 0, 0, {}},
      {"huge idSize", three, -1, 0x7FFFFFFF, 1, 2, 0, {kGamma22, kGamma15}},
      {"negative idSize", three, -1, 0x80000000LL, 1, 2, 0, {kGamma22, kGamma15}},
      {"idSize ends before the last atom", concat({three, atom(kFiel, kFields)}), -1, 86 + 12 + 18 + 12, 1, 2, 0,
       {kGamma22, kGamma15}},
      {"idSize cuts an atom", three, -1, 86 + 12 + 18 + 11, 1, 1, 0, {kGamma22}},
      {"idSize below the fixed part", three, -1, 20, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedHandle desc = description(c.tail, c.clutID, c.idSize);
    const Bytes before = bytesOf(desc.get());
    EXPECT_EQ(countOf(desc.get(), kColr), c.colr);
    EXPECT_EQ(countOf(desc.get(), kGama), c.gama);
    EXPECT_EQ(countOf(desc.get(), kFiel), c.fiel);
    // No case holds this type, so its count must be 0 with no error, even in damaged descriptions.
    EXPECT_EQ(countOf(desc.get(), kDpxE), 0);
    for (std::size_t i = 0; i < c.gammas.size(); ++i) {
      EXPECT_EQ(payloadOf(desc.get(), kGama, static_cast<long>(i + 1)), c.gammas[i]);
    }
    if (c.colr == 1) {
      EXPECT_EQ(payloadOf(desc.get(), kColr, 1), kNclc);
    }
    if (c.fiel == 1) {
      EXPECT_EQ(payloadOf(desc.get(), kFiel, 1), kFields);
    }
    // Past the last one, before the first, and a type that is not there: no extension, and the
    // caller's handle is left alone.
    for (const long index : {static_cast<long>(c.gama + 1), 0L, -1L}) {
      // Starts with a handle already in place, so the pointer comparison shows that a failed fetch
      // neither releases nor replaces it.
      OwnedHandle ext = NewHandle(3);
      HandleBlock* kept = ext.get();
      EXPECT_EQ(GetImageDescriptionExtension(desc.get(), &ext, kGama, index), codecExtensionNotFoundErr) << index;
      EXPECT_EQ(ext.get(), kept);
    }
    EXPECT_EQ(bytesOf(desc.get()), before);  // readers never change the description
  }
}

TEST(ImageDescriptionExtensions, RefusesUnusableArguments) {
  OwnedHandle empty = NewHandle(0);
  // One byte short of the 86-byte fixed part, the largest size that must still be refused.
  OwnedHandle shortDesc = NewHandleClear(85);
  OwnedHandle ext = NewHandleFromBytes(kGamma22.data(), kGamma22.size());
  for (Handle bad : {static_cast<Handle>(nullptr), empty.get(), shortDesc.get()}) {
    // A value no count would give: a refused call must leave the caller's variable alone.
    long count = 99;
    EXPECT_EQ(CountImageDescriptionExtensionType(bad, kGama, &count), paramErr);
    EXPECT_EQ(count, 99);
    OwnedHandle out;
    EXPECT_EQ(GetImageDescriptionExtension(bad, &out, kGama, 1), paramErr);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(AddImageDescriptionExtension(bad, ext.get(), kGama), paramErr);
    EXPECT_EQ(RemoveImageDescriptionExtension(bad, kGama, 1), paramErr);
  }
  // The refused add must not have resized the handle.
  EXPECT_EQ(shortDesc->size(), 85u);

  // The description is good from here on, so each refusal comes from the null argument alone.
  OwnedHandle desc = description(atom(kGama, kGamma22));
  EXPECT_EQ(CountImageDescriptionExtensionType(desc.get(), kGama, nullptr), paramErr);
  EXPECT_EQ(GetImageDescriptionExtension(desc.get(), nullptr, kGama, 1), paramErr);
  EXPECT_EQ(AddImageDescriptionExtension(desc.get(), nullptr, kGama), paramErr);
  EXPECT_EQ(countOf(desc.get(), kGama), 1);
}

TEST(ImageDescriptionExtensions, AddAppendsAStoredAtomAndGrowsIdSize) {
  struct Case {
    const char* name;
    Bytes tail;
    std::int16_t clutID;
    std::int64_t idSize;
    Bytes want;  // the tail after adding a gama 1.5 extension
    std::int32_t wantIdSize;
  };
  const Bytes colr = atom(kColr, kNclc);
  const Bytes gama = atom(kGama, kGamma15);
  // Ten bytes whose size field, 3, is smaller than an atom header, so a walk stops at them.
  const Bytes damaged = {0, 0, 0, 3, 'x', 'x', 'x', 'x', 1, 2};
  // The new atom goes where a walk would stop, not at the end of the handle. In "before the
  // terminator" the walk stops at 86 + 18 = 104, the 12-byte atom goes in there, the terminator
  // moves to 116 and idSize becomes 120. An atom placed after the terminator would never be found.
  // In the huge idSize case the sum starts from the handle's 104 bytes, giving 116 rather than an
  // overflow.
  const Case cases[] = {
      {"none", {}, -1, -1, gama, 86 + 12},
      {"after others", colr, -1, -1, concat({colr, gama}), 86 + 18 + 12},
      {"after a colour table", concat({colorTable(2), colr}), 0, -1, concat({colorTable(2), colr, gama}),
       86 + 24 + 18 + 12},
      {"before the terminator", concat({colr, Bytes(4, 0)}), -1, -1, concat({colr, gama, Bytes(4, 0)}),
       86 + 18 + 4 + 12},
      // The damage stays, after the new atom, so that a walk reaches the new one.
      {"before damage", concat({colr, damaged}), -1, -1, concat({colr, gama, damaged}), 86 + 18 + 10 + 12},
      // Bytes past idSize are kept where they are, past the new idSize.
      {"slack past idSize", concat({colr, Bytes{9, 9}}), -1, 86 + 18, concat({colr, gama, Bytes{9, 9}}),
       86 + 18 + 12},
      {"huge idSize is repaired", colr, -1, 0x7FFFFFFF, concat({colr, gama}), 86 + 18 + 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedHandle desc = description(c.tail, c.clutID, c.idSize);
    // Starts at byte 4 because idSize, the first four bytes, is the one field an add may change.
    const Bytes fixedPart(desc->data() + 4, desc->data() + 86);
    const long gamaBefore = countOf(desc.get(), kGama);
    OwnedHandle ext = NewHandleFromBytes(kGamma15.data(), kGamma15.size());
    ASSERT_EQ(AddImageDescriptionExtension(desc.get(), ext.get(), kGama), noErr);
    EXPECT_EQ(idSizeOf(desc.get()), c.wantIdSize);
    EXPECT_EQ(Bytes(desc->data() + 4, desc->data() + 86), fixedPart);
    EXPECT_EQ(Bytes(desc->data() + 86, desc->data() + desc->size()), c.want);
    EXPECT_EQ(countOf(desc.get(), kGama), gamaBefore + 1);
    // The new atom follows those already there, so it is the last of its type.
    EXPECT_EQ(payloadOf(desc.get(), kGama, gamaBefore + 1), kGamma15);
  }
}

TEST(ImageDescriptionExtensions, AddTakesEmptyDataAndItsOwnDescription) {
  OwnedHandle desc = description(atom(kColr, kNclc));
  OwnedHandle empty = NewHandle(0);
  // Empty data still makes an atom, just the 8-byte header, which is counted and fetched as an
  // empty payload.
  ASSERT_EQ(AddImageDescriptionExtension(desc.get(), empty.get(), kDpxE), noErr);
  EXPECT_EQ(countOf(desc.get(), kDpxE), 1);
  EXPECT_EQ(payloadOf(desc.get(), kDpxE, 1), Bytes{});
  EXPECT_EQ(idSizeOf(desc.get()), 86 + 18 + 8);

  // The description as the data of its own extension: the copy is of the bytes before the call.
  const Bytes before = bytesOf(desc.get());
  // Source and destination are the same handle, so growing it may move or alter the bytes being
  // copied. The payload must be the 112 bytes from before the call, with the old idSize in them.
  ASSERT_EQ(AddImageDescriptionExtension(desc.get(), desc.get(), kFiel), noErr);
  EXPECT_EQ(payloadOf(desc.get(), kFiel, 1), before);
  // The new payload contains a copy of the colr atom, but a walk steps over whole atoms and never
  // looks inside one.
  EXPECT_EQ(countOf(desc.get(), kColr), 1);
}

TEST(ImageDescriptionExtensions, RemoveMovesLaterOnesDown) {
  const Bytes g1 = {0, 1, 0, 0}, g2 = {0, 2, 0, 0}, g3 = {0, 3, 0, 0};
  const Bytes colr = atom(kColr, kNclc);
  // The colr sits between the gama atoms, so an index must count gama atoms only: gama 2 is the
  // third atom. The tail is 12 + 18 + 12 + 12 + 4 = 58 bytes, so the handle goes from 144 to 132
  // bytes on a removal.
  const Bytes tail = concat({atom(kGama, g1), colr, atom(kGama, g2), atom(kGama, g3), Bytes(4, 0)});
  struct Case {
    long index;
    std::vector<Bytes> left;
  };
  const Case cases[] = {{1, {g2, g3}}, {2, {g1, g3}}, {3, {g1, g2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    OwnedHandle desc = description(tail);
    const std::size_t sizeBefore = desc->size();
    ASSERT_EQ(RemoveImageDescriptionExtension(desc.get(), kGama, c.index), noErr);
    EXPECT_EQ(desc->size(), sizeBefore - 12);
    EXPECT_EQ(idSizeOf(desc.get()), static_cast<std::int32_t>(sizeBefore - 12));
    ASSERT_EQ(countOf(desc.get(), kGama), 2);
    EXPECT_EQ(payloadOf(desc.get(), kGama, 1), c.left[0]);
    EXPECT_EQ(payloadOf(desc.get(), kGama, 2), c.left[1]);
    EXPECT_EQ(payloadOf(desc.get(), kColr, 1), kNclc);
    const Bytes b = bytesOf(desc.get());
    EXPECT_EQ(Bytes(b.end() - 4, b.end()), Bytes(4, 0));  // the terminator is still last
  }

  OwnedHandle desc = description(tail);
  const Bytes before = bytesOf(desc.get());
  // Indexes 0 and -1 come before the first and 4 is past the three present; a refusal must leave
  // every byte as it was, which is compared below.
  for (const long index : {0L, -1L, 4L}) {
    EXPECT_EQ(RemoveImageDescriptionExtension(desc.get(), kGama, index), codecExtensionNotFoundErr) << index;
  }
  EXPECT_EQ(RemoveImageDescriptionExtension(desc.get(), kFiel, 1), codecExtensionNotFoundErr);
  EXPECT_EQ(bytesOf(desc.get()), before);

  // Removing every one, first each time, leaves the colr and the terminator.
  while (countOf(desc.get(), kGama) > 0) ASSERT_EQ(RemoveImageDescriptionExtension(desc.get(), kGama, 1), noErr);
  EXPECT_EQ(Bytes(desc->data() + 86, desc->data() + desc->size()), concat({colr, Bytes(4, 0)}));
  EXPECT_EQ(idSizeOf(desc.get()), 86 + 18 + 4);
}

TEST(ImageDescriptionExtensions, RemoveLeavesDamageAndSlackInPlace) {
  const Bytes damaged = {0, 0, 0, 0, 'x', 'x'};
  // idSize takes in the six damaged bytes and stops before the two 7s, so the handle is 124 bytes
  // with an idSize of 122. Removing the gama takes 12 from both, and the damage and the slack both
  // move down unchanged.
  OwnedHandle desc = description(concat({atom(kGama, kGamma22), atom(kColr, kNclc), damaged, Bytes{7, 7}}), -1,
                                 86 + 12 + 18 + 6);
  ASSERT_EQ(RemoveImageDescriptionExtension(desc.get(), kGama, 1), noErr);
  EXPECT_EQ(Bytes(desc->data() + 86, desc->data() + desc->size()), concat({atom(kColr, kNclc), damaged, Bytes{7, 7}}));
  EXPECT_EQ(idSizeOf(desc.get()), 86 + 18 + 6);
}

TEST(ImageDescriptionExtensions, AddThenRemoveRestoresTheDescription) {
  OwnedHandle desc = description(concat({colorTable(1), atom(kColr, kNclc), Bytes(4, 0)}), 0);
  const Bytes before = bytesOf(desc.get());
  OwnedHandle ext = NewHandleFromBytes(kFields.data(), kFields.size());
  ASSERT_EQ(AddImageDescriptionExtension(desc.get(), ext.get(), kFiel), noErr);
  ASSERT_EQ(AddImageDescriptionExtension(desc.get(), ext.get(), kFiel), noErr);
  EXPECT_EQ(countOf(desc.get(), kFiel), 2);
  // The later one goes first, so index 1 still names the other.
  ASSERT_EQ(RemoveImageDescriptionExtension(desc.get(), kFiel, 2), noErr);
  ASSERT_EQ(RemoveImageDescriptionExtension(desc.get(), kFiel, 1), noErr);
  // Compares the entire handle, so idSize, the colour table and the terminator must all be back as
  // they were after growing by 20 bytes and shrinking again.
  EXPECT_EQ(bytesOf(desc.get()), before);
}

}  // namespace
}  // namespace qt
