/*
 * Reads and writes the sample tables. The parsers take the version and flags, let readCount()
 * compare the entry count with the bytes left, and only then size their vectors; a constant sample
 * size is the exception, as it has no table. Writers take the count from the vector again, so
 * entries can be added or removed without updating a separate number. The tables are kept as
 * stored, and relations between them are not checked here.
 */
#include "platform/quicktime/atoms/sample_table_atoms.h"

namespace qt::engine {
namespace {

// The count field of a table, checked against the bytes that remain for its entries.
Status readCount(ByteReader& r, std::uint64_t entrySize, const char* where, std::uint32_t* count) {
  *count = r.u32();
  if (!r.ok()) return Fail(Error::truncated, where);
  // The 32-bit count comes from the file: a claim of 1,000,000 entries of 8 bytes in a 100-byte
  // atom has to fail here, before the caller allocates for it.
  if (!r.fits(*count, entrySize))
    return Fail(Error::countExceedsAtom, where,
                std::to_string(*count) + " entries, " + std::to_string(r.remaining()) + " bytes");
  return Ok();
}

}  // namespace

Status SampleDescriptionAtom::parse(ByteReader& r) {
  full.read(r);
  std::uint32_t count = 0;
  if (Status s = readCount(r, 16, "stsd", &count); !s) return s;
  entries.clear();
  entries.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // A second reader looks at the size field without moving r, so that the copy taken below
    // starts with that field.
    ByteReader head(r.rest());
    const std::uint32_t size = head.u32();
    if (!head.ok()) return Fail(Error::truncated, "stsd");
    // 16 bytes is also the entry size given to readCount(), so the count check is a lower bound;
    // each description's real size is tested on its own against what is left.
    if (size < 16) return Fail(Error::descriptionTooSmall, "stsd", std::to_string(size) + " bytes");
    if (size > r.remaining()) return Fail(Error::atomExceedsParent, "stsd", "description " + std::to_string(i + 1));
    auto b = r.bytes(size);
    entries.emplace_back(b.begin(), b.end());
  }
  r.skip(r.remaining());  // padding after the descriptions is tolerated
  return Ok();
}

std::uint64_t SampleDescriptionAtom::payloadSize() const {
  std::uint64_t n = 8;
  for (const auto& e : entries) n += e.size();
  return n;
}

void SampleDescriptionAtom::writePayload(ByteWriter& w) const {
  full.write(w);
  w.u32(static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) w.bytes(e);
}

Status TimeToSampleAtom::parse(ByteReader& r) {
  full.read(r);
  std::uint32_t count = 0;
  if (Status s = readCount(r, 8, "stts", &count); !s) return s;
  entries.resize(count);
  for (auto& e : entries) {
    e.count = r.u32();
    e.delta = r.u32();
  }
  return Ok();
}

void TimeToSampleAtom::writePayload(ByteWriter& w) const {
  full.write(w);
  w.u32(static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) {
    w.u32(e.count);
    w.u32(e.delta);
  }
}

Status CompositionOffsetAtom::parse(ByteReader& r) {
  full.read(r);
  if (full.version > 1) return Fail(Error::badVersion, "ctts", std::to_string(full.version));
  std::uint32_t count = 0;
  if (Status s = readCount(r, 8, "ctts", &count); !s) return s;
  entries.resize(count);
  for (auto& e : entries) {
    e.count = r.u32();
    // The same bits mean different offsets: 0xFFFFFFFF is 4294967295 in version 0 and -1 in
    // version 1. Changing full.version after parsing therefore changes how the written offsets are
    // read.
    e.offset = full.version == 0 ? std::int64_t{r.u32()} : std::int64_t{r.i32()};
  }
  return Ok();
}

void CompositionOffsetAtom::writePayload(ByteWriter& w) const {
  full.write(w);
  w.u32(static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) {
    w.u32(e.count);
    // Either version stores the low 32 bits; the reader reads them back by the version.
    w.u32(static_cast<std::uint32_t>(e.offset));
  }
}

Status SyncSampleAtom::parse(ByteReader& r) {
  full.read(r);
  std::uint32_t count = 0;
  if (Status s = readCount(r, 4, "stss", &count); !s) return s;
  sampleNumbers.resize(count);
  for (auto& n : sampleNumbers) n = r.u32();
  return Ok();
}

void SyncSampleAtom::writePayload(ByteWriter& w) const {
  full.write(w);
  w.u32(static_cast<std::uint32_t>(sampleNumbers.size()));
  for (auto n : sampleNumbers) w.u32(n);
}

Status SampleToChunkAtom::parse(ByteReader& r) {
  full.read(r);
  std::uint32_t count = 0;
  if (Status s = readCount(r, 12, "stsc", &count); !s) return s;
  entries.resize(count);
  // An entry holds from its first chunk up to the next entry's: (1, 3, 1) followed by (5, 2, 1)
  // gives chunks 1 to 4 three samples each. The runs are not expanded here.
  for (auto& e : entries) {
    e.firstChunk = r.u32();
    e.samplesPerChunk = r.u32();
    e.descriptionIndex = r.u32();
  }
  return Ok();
}

void SampleToChunkAtom::writePayload(ByteWriter& w) const {
  full.write(w);
  w.u32(static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) {
    w.u32(e.firstChunk);
    w.u32(e.samplesPerChunk);
    w.u32(e.descriptionIndex);
  }
}

Status SampleSizeAtom::parse(ByteReader& r) {
  full.read(r);
  constantSize = r.u32();
  if (!r.ok()) return Fail(Error::truncated, "stsz");
  sizes.clear();
  // With a shared size the count stands alone and no entries follow, so it cannot be checked
  // against the remaining bytes. sizes stays empty, and the payload is 12 bytes for any number of
  // samples.
  if (constantSize != 0) {
    sampleCount = r.u32();
    if (!r.ok()) return Fail(Error::truncated, "stsz");
    return Ok();
  }
  if (Status s = readCount(r, 4, "stsz", &sampleCount); !s) return s;
  sizes.resize(sampleCount);
  for (auto& s : sizes) s = r.u32();
  return Ok();
}

void SampleSizeAtom::writePayload(ByteWriter& w) const {
  full.write(w);
  w.u32(constantSize);
  // sampleCount is used only with a constant size; otherwise the vector decides. When setting a
  // constant size, clear sizes too, because payloadSize() counts its entries in either case.
  w.u32(constantSize != 0 ? sampleCount : static_cast<std::uint32_t>(sizes.size()));
  if (constantSize == 0)
    for (auto s : sizes) w.u32(s);
}

Status ChunkOffsetAtom::parse(ByteReader& r) {
  full.read(r);
  std::uint32_t count = 0;
  // The payload does not tell its own width, so wide must be set from the atom's type before
  // parsing.
  if (Status s = readCount(r, wide ? 8 : 4, wide ? "co64" : "stco", &count); !s) return s;
  offsets.resize(count);
  for (auto& o : offsets) o = wide ? r.u64() : r.u32();
  return Ok();
}

// Width follows wide, not the offsets: once an offset passes 0xFFFFFFFF, wide must be set, which
// also changes type() and payloadSize().
void ChunkOffsetAtom::writePayload(ByteWriter& w) const {
  full.write(w);
  w.u32(static_cast<std::uint32_t>(offsets.size()));
  for (auto o : offsets) {
    if (wide)
      w.u64(o);
    else
      w.u32(static_cast<std::uint32_t>(o));
  }
}

}  // namespace qt::engine
