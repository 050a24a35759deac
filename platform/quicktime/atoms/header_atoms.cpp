/*
 * Turns the payloads of the ftyp, mvhd, tkhd, mdhd and hdlr atoms into structs and back. Each
 * parse reads the fields in stored order; the time-bearing headers read their version first, since
 * it sets the width of the fields after it. Writing ignores the version that was read and picks
 * one from the values, through the same wide() that payloadSize() uses, so the announced size and
 * the bytes written agree.
 */
#include "platform/quicktime/atoms/header_atoms.h"

#include "platform/quicktime/atoms/versioned_fields.h"

namespace qt::engine {
namespace {

void readMatrix(ByteReader& r, Matrix& m) {
  for (auto& v : m) v = r.i32();
}
void writeMatrix(ByteWriter& w, const Matrix& m) {
  for (auto v : m) w.i32(v);
}

}  // namespace

Status FileTypeAtom::parse(ByteReader& r) {
  majorBrand = r.u32();
  minorVersion = r.u32();
  // The member starts out holding a default brand, so without this the file's brands would be
  // added behind it.
  compatible.clear();
  if (!r.fits(r.remaining() / 4, 4)) return Fail(Error::truncated, "ftyp");
  while (r.ok() && r.remaining() >= 4) compatible.push_back(r.u32());
  r.skip(r.remaining());  // a partial brand at the end is padding
  return Ok();
}

void FileTypeAtom::writePayload(ByteWriter& w) const {
  w.u32(majorBrand);
  w.u32(minorVersion);
  for (auto b : compatible) w.u32(b);
}

// One value above 2^32 - 1 widens all three fields, as they share the atom's single version. That
// adds 3 * 4 bytes, which is why payloadSize() goes from 100 to 112.
bool MovieHeaderAtom::wide() const {
  return NeedsWideFields({creationTime, modificationTime, duration});
}

Status MovieHeaderAtom::parse(ByteReader& r) {
  VersionedWidth time;
  if (Status s = ReadVersionedHeader(r, full, "mvhd", time); !s) return s;
  creationTime = time.read(r);
  modificationTime = time.read(r);
  timeScale = r.u32();
  duration = time.read(r);
  preferredRate = r.i32();
  preferredVolume = r.i16();
  // Reserved bytes between volume and matrix; they must be consumed or every later field would be
  // read 10 bytes too early.
  r.skip(10);
  readMatrix(r, matrix);
  previewTime = r.u32();
  previewDuration = r.u32();
  posterTime = r.u32();
  selectionTime = r.u32();
  selectionDuration = r.u32();
  currentTime = r.u32();
  nextTrackID = r.u32();
  // A single check after the last field covers all the reads above. It comes before the time scale
  // test so that a short atom is reported as truncated. On failure the struct may already be
  // partly overwritten.
  if (!r.ok()) return Fail(Error::truncated, "mvhd");
  // Times are counted in units of 1/timeScale second, so 0 would give them no meaning.
  if (timeScale == 0) return Fail(Error::zeroTimeScale, "mvhd");
  return Ok();
}

void MovieHeaderAtom::writePayload(ByteWriter& w) const {
  // An atom read as version 1 whose times all fit in 32 bits is written back as version 0; only
  // its flags are kept.
  const VersionedWidth time{wide()};
  WriteVersionedHeader(w, time, full.flags);
  time.write(w, creationTime);
  time.write(w, modificationTime);
  w.u32(timeScale);
  time.write(w, duration);
  w.i32(preferredRate);
  w.i16(preferredVolume);
  w.zeros(10);
  writeMatrix(w, matrix);
  w.u32(previewTime);
  w.u32(previewDuration);
  w.u32(posterTime);
  w.u32(selectionTime);
  w.u32(selectionDuration);
  w.u32(currentTime);
  w.u32(nextTrackID);
}

bool TrackHeaderAtom::wide() const {
  return NeedsWideFields({creationTime, modificationTime, duration});
}

Status TrackHeaderAtom::parse(ByteReader& r) {
  VersionedWidth time;
  if (Status s = ReadVersionedHeader(r, full, "tkhd", time); !s) return s;
  creationTime = time.read(r);
  modificationTime = time.read(r);
  trackID = r.u32();
  r.skip(4);
  // Unlike the movie and media headers, this one has no time scale of its own: the duration counts
  // in the movie's.
  duration = time.read(r);
  r.skip(8);
  layer = r.i16();
  alternateGroup = r.i16();
  volume = r.i16();
  r.skip(2);
  readMatrix(r, matrix);
  width = r.i32();
  height = r.i32();
  if (!r.ok()) return Fail(Error::truncated, "tkhd");
  return Ok();
}

void TrackHeaderAtom::writePayload(ByteWriter& w) const {
  const VersionedWidth time{wide()};
  WriteVersionedHeader(w, time, full.flags);
  time.write(w, creationTime);
  time.write(w, modificationTime);
  w.u32(trackID);
  w.zeros(4);
  time.write(w, duration);
  w.zeros(8);
  w.i16(layer);
  w.i16(alternateGroup);
  w.i16(volume);
  w.zeros(2);
  writeMatrix(w, matrix);
  w.i32(width);
  w.i32(height);
}

bool MediaHeaderAtom::wide() const {
  return NeedsWideFields({creationTime, modificationTime, duration});
}

Status MediaHeaderAtom::parse(ByteReader& r) {
  VersionedWidth time;
  if (Status s = ReadVersionedHeader(r, full, "mdhd", time); !s) return s;
  creationTime = time.read(r);
  modificationTime = time.read(r);
  timeScale = r.u32();
  duration = time.read(r);
  language = r.u16();
  quality = r.u16();
  if (!r.ok()) return Fail(Error::truncated, "mdhd");
  if (timeScale == 0) return Fail(Error::zeroTimeScale, "mdhd");
  return Ok();
}

void MediaHeaderAtom::writePayload(ByteWriter& w) const {
  const VersionedWidth time{wide()};
  WriteVersionedHeader(w, time, full.flags);
  time.write(w, creationTime);
  time.write(w, modificationTime);
  w.u32(timeScale);
  time.write(w, duration);
  w.u16(language);
  w.u16(quality);
}

Status HandlerAtom::parse(ByteReader& r) {
  full.read(r);
  componentType = r.u32();
  componentSubtype = r.u32();
  manufacturer = r.u32();
  componentFlags = r.u32();
  componentFlagsMask = r.u32();
  // Checked before the name is taken, so that only the fixed fields are required; a handler with
  // no name bytes at all is accepted.
  if (!r.ok()) return Fail(Error::truncated, "hdlr");
  auto rest = r.bytes(r.remaining());
  // Kept raw, whichever form it has, so that an unchanged handler is written back byte for byte.
  nameBytes.assign(rest.begin(), rest.end());
  return Ok();
}

void HandlerAtom::writePayload(ByteWriter& w) const {
  full.write(w);
  w.u32(componentType);
  w.u32(componentSubtype);
  w.u32(manufacturer);
  w.u32(componentFlags);
  w.u32(componentFlagsMask);
  w.bytes(nameBytes);
}

std::string HandlerAtom::name() const {
  if (nameBytes.empty()) return {};
  // QuickTime stores a counted string; ISO files a NUL-ended one. A length byte that matches what
  // follows marks the counted form.
  const std::size_t n = nameBytes[0];
  // The first test keeps nameBytes[n + 1] in range. The bytes 3 'a' 'b' 'c', with or without a 0
  // after them, give "abc". For a NUL-ended "Video" the first byte is 'V', 86, far more than what
  // follows, so the loop below reads it.
  if (n + 1 <= nameBytes.size() && (n + 1 == nameBytes.size() || nameBytes[n + 1] == 0) &&
      !(n == 0 && nameBytes.size() == 1))
    return std::string(nameBytes.begin() + 1, nameBytes.begin() + 1 + static_cast<std::ptrdiff_t>(n));
  std::string s;
  for (auto c : nameBytes) {
    if (c == 0) break;
    s.push_back(static_cast<char>(c));
  }
  return s;
}

// The count is one byte, so the text is cut at 255 bytes: 300 bytes of text are stored as 1 + 255.
void HandlerAtom::setName(const std::string& text) {
  const std::size_t n = text.size() > 255 ? 255 : text.size();
  nameBytes.clear();
  nameBytes.push_back(static_cast<std::uint8_t>(n));
  nameBytes.insert(nameBytes.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace qt::engine
