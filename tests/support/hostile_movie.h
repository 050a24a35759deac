// Hand-made movie bytes for the hostile-file tests, written without our writer so that every size,
// count and offset can be made wrong on purpose; and a small atom locator to patch files made by
// other tools.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/test_files.h"

namespace hostile {

using Bytes = std::vector<std::uint8_t>;

// Appends the high byte first, whatever the host's byte order: 0x01020304 becomes 01 02 03 04.
inline void be32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
inline void be16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
inline void be64(Bytes& b, std::uint64_t v) {
  be32(b, static_cast<std::uint32_t>(v >> 32));
  be32(b, static_cast<std::uint32_t>(v));
}
// Overwrites four bytes in place and does not grow the buffer, so `at` + 4 must not pass its end.
inline void put32At(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
inline std::uint32_t get32At(const Bytes& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}
inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// The size field counts its own 8-byte header: a 4-byte payload gives 12. Taking the type as
// char[5] makes the compiler insist on a literal of four characters plus its terminator, and the
// terminator is not written.
inline Bytes atom(const char (&type)[5], const Bytes& payload) {
  Bytes b;
  be32(b, static_cast<std::uint32_t>(8 + payload.size()));
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(type[i]));
  append(b, payload);
  return b;
}
inline Bytes atom(const char (&type)[5], std::initializer_list<Bytes> children) {
  Bytes p;
  for (const Bytes& c : children) append(p, c);
  return atom(type, p);
}
// Packs the version into the top byte and the flags into the low 24 bits: version 1 with flags 0
// is 01 00 00 00. Higher flag bits are masked off so they cannot spill into the version.
inline Bytes fullAtomHead(std::uint8_t version = 0, std::uint32_t flags = 0) {
  Bytes b;
  be32(b, (std::uint32_t{version} << 24) | (flags & 0xFFFFFF));
  return b;
}
// The identity matrix. The first two columns are 16.16 fixed point, where 1.0 is 0x10000; the last
// column is 2.30, where 1.0 is 0x40000000.
inline void matrix(Bytes& b) {
  const std::uint32_t m[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
  for (std::uint32_t v : m) be32(b, v);
}

// A one-video-track movie (r10k, 16x8 by default) with an optional timecode track; each field is
// written as given, so a test sets one wrong and keeps the rest coherent.
struct HandMovie {
  std::uint32_t movieTimeScale = 600;
  std::uint32_t mediaTimeScale = 2400;
  // The fill bytes differ, so a test can tell which sample it was handed. Neither stts nor stsc is
  // derived from this list; a test that changes the number of samples sets those tables itself.
  std::vector<Bytes> samples = {Bytes(64, 0x11), Bytes(64, 0x22), Bytes(64, 0x33)};
  // Three samples of 100 units make 300 units, an eighth of a second at the media time scale of
  // 2400.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stts = {{3, 100}};
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> stsc = {{1, 3, 1}};
  std::optional<std::vector<std::uint64_t>> chunkOffsets;  // default: one chunk at the start of the data
  bool co64 = false;
  // When not zero, stbl() writes this size and leaves out the per-sample size table.
  std::uint32_t stszConstantSize = 0;
  // Each of these replaces only the count field of its table in the video track. The rows and the
  // atom's size still follow the data, so the count can disagree with an otherwise well-formed
  // atom.
  std::optional<std::uint32_t> stszCount, sttsCount, stscCount, stcoCount, stsdCount, elstCount, drefCount;
  std::optional<Bytes> videoDescription;  // the whole stored description record
  // Has no effect when videoDescription is set, because that record is written whole.
  Bytes extensions;                       // stored extension atoms after the 86-byte part
  std::vector<std::tuple<std::uint32_t, std::int32_t, std::uint32_t>> elst;  // none: no edts
  bool withTimecode = true;
  std::uint32_t tcFlags = 2, tcTimeScale = 2400, tcFrameDuration = 100;
  std::uint8_t tcFrames = 24;
  // One hour at 24 frames a second: 3600 * 24.
  std::int32_t tcStartFrame = 86400;
  std::optional<std::uint64_t> tcSampleOffset;  // default: right after the video data
  std::optional<std::uint32_t> trefTrackId;     // default 2
  std::optional<Bytes> dataReference;           // the whole dref entry atom of the video track
  std::vector<std::uint32_t> stss;              // empty: no stss
  // Composition offsets (ctts) of the video samples, stored by cttsVersion (0 unsigned, 1 signed);
  // empty without cttsCount: no ctts.
  std::vector<std::pair<std::uint32_t, std::int64_t>> ctts;
  std::uint8_t cttsVersion = 0;
  std::optional<std::uint32_t> cttsCount;
  bool moovFirst = false;

  // Sums in 64 bits and keeps the low 32, so oversized stts entries wrap without a fault: one
  // entry of 0xFFFFFFFF samples lasting 2 units gives 0xFFFFFFFE.
  std::uint32_t videoDuration() const {
    std::uint64_t d = 0;
    for (auto [n, delta] : stts) d += std::uint64_t{n} * delta;
    return static_cast<std::uint32_t>(d);
  }

  Bytes imageDescription() const {
    if (videoDescription) return *videoDescription;
    Bytes d;
    // The fixed part written below adds up to 86 bytes, counting this size field; adding or
    // dropping a field there means changing the number.
    be32(d, static_cast<std::uint32_t>(86 + extensions.size()));
    d.insert(d.end(), {'r', '1', '0', 'k'});
    be32(d, 0);
    be16(d, 0);
    be16(d, 1);  // data reference index
    be16(d, 0);  // version
    be16(d, 0);  // revision
    be32(d, 0);  // vendor
    be32(d, 0);
    be32(d, 0x200);
    be16(d, 16);
    be16(d, 8);
    // 72 dots per inch in 16.16 fixed point, horizontal and then vertical.
    be32(d, 0x480000);
    be32(d, 0x480000);
    be32(d, 0);
    be16(d, 1);
    // A counted string in a fixed 32-byte field: the length 4, the four characters, then zeros.
    Bytes name(32, 0);
    name[0] = 4;
    name[1] = 'r', name[2] = '1', name[3] = '0', name[4] = 'k';
    append(d, name);
    be16(d, 24);
    be16(d, 0xFFFF);
    append(d, extensions);
    return d;
  }

  // The payload comes to 100 bytes and the atom to 108, the fixed size of a version 0 mvhd. The
  // ten bytes added by resize() are reserved space and keep the matrix at its place.
  static Bytes mvhd(std::uint32_t scale, std::uint32_t duration, std::uint32_t nextId) {
    Bytes p = fullAtomHead();
    be32(p, 0), be32(p, 0), be32(p, scale), be32(p, duration), be32(p, 0x10000);
    be16(p, 0x100);
    p.resize(p.size() + 10, 0);
    matrix(p);
    for (int i = 0; i < 6; ++i) be32(p, 0);
    be32(p, nextId);
    return atom("mvhd", p);
  }
  // Width and height are stored as 16.16 fixed point, so 16 is written as 0x100000.
  static Bytes tkhd(std::uint32_t id, std::uint32_t duration, std::uint32_t w, std::uint32_t h, std::uint32_t flags) {
    Bytes p = fullAtomHead(0, flags);
    be32(p, 0), be32(p, 0), be32(p, id), be32(p, 0), be32(p, duration);
    be32(p, 0), be32(p, 0);
    be16(p, 0), be16(p, 0), be16(p, 0), be16(p, 0);
    matrix(p);
    be32(p, w << 16), be32(p, h << 16);
    return atom("tkhd", p);
  }
  static Bytes mdhd(std::uint32_t scale, std::uint32_t duration) {
    Bytes p = fullAtomHead();
    be32(p, 0), be32(p, 0), be32(p, scale), be32(p, duration);
    be16(p, 0), be16(p, 0);
    return atom("mdhd", p);
  }
  static Bytes hdlr(const char (&comp)[5], const char (&sub)[5]) {
    Bytes p = fullAtomHead();
    for (int i = 0; i < 4; ++i) p.push_back(static_cast<std::uint8_t>(comp[i]));
    for (int i = 0; i < 4; ++i) p.push_back(static_cast<std::uint8_t>(sub[i]));
    be32(p, 0), be32(p, 0), be32(p, 0);
    p.push_back(0);  // empty counted name
    return atom("hdlr", p);
  }
  // Only the video track takes the overrides. The timecode track keeps one valid entry, so a test
  // that breaks the data reference breaks one track.
  Bytes dinf(bool video) const {
    Bytes entry;
    if (video && dataReference) {
      entry = *dataReference;
    } else {
      // Flag 1 says that the media data is in this same file, so no location follows.
      entry = atom("url ", fullAtomHead(0, 1));
    }
    Bytes p = fullAtomHead();
    be32(p, video && drefCount ? *drefCount : 1);
    append(p, entry);
    return atom("dinf", {atom("dref", p)});
  }

  // The sample table; `offsets` are the chunk offsets to write.
  Bytes stbl(const Bytes& desc, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& sttsE,
             const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>>& stscE,
             const std::vector<std::uint32_t>& sizes, std::uint32_t constSize,
             const std::vector<std::uint64_t>& offsets, bool wide, bool video) const {
    // Every count override here is tied to `video`, so the timecode track's tables stay coherent
    // whatever the test sets.
    Bytes sd = fullAtomHead();
    be32(sd, video && stsdCount ? *stsdCount : 1);
    append(sd, desc);
    Bytes ts = fullAtomHead();
    be32(ts, video && sttsCount ? *sttsCount : static_cast<std::uint32_t>(sttsE.size()));
    for (auto [n, d] : sttsE) be32(ts, n), be32(ts, d);
    Bytes sc = fullAtomHead();
    be32(sc, video && stscCount ? *stscCount : static_cast<std::uint32_t>(stscE.size()));
    for (auto [f, n, i] : stscE) be32(sc, f), be32(sc, n), be32(sc, i);
    Bytes sz = fullAtomHead();
    be32(sz, constSize);
    be32(sz, video && stszCount ? *stszCount : static_cast<std::uint32_t>(sizes.size()));
    if (constSize == 0)
      for (std::uint32_t s : sizes) be32(sz, s);
    Bytes co = fullAtomHead();
    be32(co, video && stcoCount ? *stcoCount : static_cast<std::uint32_t>(offsets.size()));
    // Without `wide` an offset keeps just its low 32 bits; a test with offsets past 4 GiB needs
    // co64.
    for (std::uint64_t o : offsets) {
      if (wide)
        be64(co, o);
      else
        be32(co, static_cast<std::uint32_t>(o));
    }
    Bytes children = atom("stsd", sd);
    append(children, atom("stts", ts));
    // A set cttsCount is enough to write the atom, which allows one that declares entries but
    // holds none.
    if (video && (!ctts.empty() || cttsCount)) {
      Bytes ct = fullAtomHead(cttsVersion);
      be32(ct, cttsCount ? *cttsCount : static_cast<std::uint32_t>(ctts.size()));
      // The cast stores a negative offset as two's complement: -100 becomes 0xFFFFFF9C, to be read
      // back according to cttsVersion.
      for (auto [n, offset] : ctts) be32(ct, n), be32(ct, static_cast<std::uint32_t>(offset));
      append(children, atom("ctts", ct));
    }
    if (video && !stss.empty()) {
      Bytes ss = fullAtomHead();
      be32(ss, static_cast<std::uint32_t>(stss.size()));
      for (std::uint32_t n : stss) be32(ss, n);
      append(children, atom("stss", ss));
    }
    append(children, atom("stsc", sc));
    append(children, atom("stsz", sz));
    append(children, wide ? atom("co64", co) : atom("stco", co));
    return atom("stbl", children);
  }

  // `dataStart` is the file offset of the first media byte, past the mdat header. The default
  // offsets assume the layout of mdatPayload(), so the two must change together.
  Bytes moov(std::uint64_t dataStart) const {
    std::vector<std::uint32_t> sizes;
    std::uint64_t videoBytes = 0;
    for (const Bytes& s : samples) sizes.push_back(static_cast<std::uint32_t>(s.size())), videoBytes += s.size();
    const std::vector<std::uint64_t> offsets = chunkOffsets ? *chunkOffsets : std::vector<std::uint64_t>{dataStart};
    const std::uint32_t vDur = videoDuration();
    // Converts media units to movie units: 300 * 600 / 2400 = 75. A media time scale of 0 is a
    // value tests may set, so it gives duration 0 instead of a division by zero.
    const std::uint32_t movieDur =
        mediaTimeScale ? static_cast<std::uint32_t>(std::uint64_t{vDur} * movieTimeScale / mediaTimeScale) : 0;

    Bytes vtrak;
    append(vtrak, tkhd(1, movieDur, 16, 8, 0xF));
    if (!elst.empty() || elstCount) {
      Bytes e = fullAtomHead();
      be32(e, elstCount ? *elstCount : static_cast<std::uint32_t>(elst.size()));
      for (auto [d, t, r] : elst) be32(e, d), be32(e, static_cast<std::uint32_t>(t)), be32(e, r);
      append(vtrak, atom("edts", {atom("elst", e)}));
    }
    if (withTimecode) {
      Bytes ids;
      // Track 2 is the timecode track's ID below; another value makes the reference point
      // elsewhere.
      be32(ids, trefTrackId ? *trefTrackId : 2);
      append(vtrak, atom("tref", {atom("tmcd", ids)}));
    }
    Bytes vmhd = fullAtomHead(0, 1);
    be16(vmhd, 0), be16(vmhd, 0), be16(vmhd, 0), be16(vmhd, 0);
    append(vtrak,
           atom("mdia",
                {mdhd(mediaTimeScale, vDur), hdlr("mhlr", "vide"),
                 atom("minf", {atom("vmhd", vmhd), hdlr("dhlr", "url "), dinf(true),
                               stbl(imageDescription(), stts, stsc, sizes, stszConstantSize, offsets, co64, true)})}));
    // The next free track ID, one past the highest in use.
    Bytes out = mvhd(movieTimeScale, movieDur, withTimecode ? 3 : 2);
    append(out, atom("trak", vtrak));

    if (withTimecode) {
      Bytes tcd;
      // The record's full length: 16 bytes of common head, 4 reserved, 12 for flags, time scale
      // and frame duration, and 2 for the frame count and padding.
      be32(tcd, 34);
      tcd.insert(tcd.end(), {'t', 'm', 'c', 'd'});
      be32(tcd, 0), be16(tcd, 0), be16(tcd, 1);
      be32(tcd, 0);
      be32(tcd, tcFlags), be32(tcd, tcTimeScale), be32(tcd, tcFrameDuration);
      tcd.push_back(tcFrames), tcd.push_back(0);
      // The timecode sample follows the video samples: with the default 192 bytes of video it sits
      // at dataStart + 192.
      const std::uint64_t tcOffset = tcSampleOffset ? *tcSampleOffset : dataStart + videoBytes;
      const std::uint32_t tcDur =
          mediaTimeScale ? static_cast<std::uint32_t>(std::uint64_t{vDur} * tcTimeScale / mediaTimeScale) : 0;
      Bytes gmin = fullAtomHead();
      be16(gmin, 0x40), be16(gmin, 0x8000), be16(gmin, 0x8000), be16(gmin, 0x8000), be16(gmin, 0), be16(gmin, 0);
      Bytes tcmi = fullAtomHead();
      be16(tcmi, 0), be16(tcmi, 0), be16(tcmi, 0), be16(tcmi, 0);
      be16(tcmi, 12);
      for (int i = 0; i < 6; ++i) be16(tcmi, 0);
      tcmi.push_back(0);
      Bytes ttrak;
      append(ttrak, tkhd(2, movieDur, 0, 0, 0x2));
      // One 4-byte sample in one chunk, lasting as long as the video.
      append(ttrak,
             atom("mdia", {mdhd(tcTimeScale, tcDur), hdlr("mhlr", "tmcd"),
                           atom("minf", {atom("gmhd", {atom("gmin", gmin), atom("tmcd", {atom("tcmi", tcmi)})}),
                                         hdlr("dhlr", "url "), dinf(false),
                                         stbl(tcd, {{1, tcDur}}, {{1, 1, 1}}, {4}, 0, {tcOffset}, false, false)})}));
      append(out, atom("trak", ttrak));
    }
    return atom("moov", out);
  }

  // The samples lie back to back, with the timecode's frame number last; moov() computes its
  // default offsets from this order.
  Bytes mdatPayload() const {
    Bytes p;
    for (const Bytes& s : samples) append(p, s);
    if (withTimecode) be32(p, static_cast<std::uint32_t>(tcStartFrame));
    return p;
  }

  Bytes bytes() const {
    Bytes ftyp = atom("ftyp", Bytes{'q', 't', ' ', ' ', 0, 0, 2, 0, 'q', 't', ' ', ' '});
    const Bytes payload = mdatPayload();
    Bytes out = ftyp;
    if (moovFirst) {
      // The moov's size does not depend on the data offset (stco is 32 bits here), so one trial gives it.
      const std::size_t moovSize = moov(0).size();
      // The added 8 steps over the mdat header, so the offset names the first sample byte. With
      // mdat first the data starts at 20 + 8 = 28.
      append(out, moov(ftyp.size() + moovSize + 8));
      append(out, atom("mdat", payload));
    } else {
      append(out, atom("mdat", payload));
      append(out, moov(ftyp.size() + 8));
    }
    return out;
  }
};

// Atoms of a file, found by path (e.g. {"moov", "trak", "mdia", "minf", "stbl", "stsz"}); the
// n-th match (0-based) when the path matches more than one. Returns the atom's offset.
inline std::optional<std::size_t> findAtom(const Bytes& b, const std::vector<std::string>& path, int nth = 0) {
  // Counts matches over the whole file, not per parent: on a HandMovie with timecode, the stsz
  // path with nth 1 finds the timecode track's table.
  int seen = 0;
  std::optional<std::size_t> found;
  // Searches one level of atoms between `begin` and `end`, and takes itself as an argument because
  // a lambda cannot call itself by name. `path` must hold at least one type.
  auto walk = [&](auto&& self, std::size_t begin, std::size_t end, std::size_t depth) -> void {
    std::size_t at = begin;
    while (!found && at + 8 <= end) {
      std::uint64_t size = get32At(b, at);
      std::size_t head = 8;
      // A size of 1 means that the real size is the 64-bit number after the type, which makes the
      // header 16 bytes long.
      if (size == 1 && at + 16 <= end) {
        size = (std::uint64_t{get32At(b, at + 8)} << 32) | get32At(b, at + 12);
        head = 16;
      } else if (size == 0) {
        // A size of 0 means that the atom runs to the end of its enclosing range.
        size = end - at;
      }
      // Leaves this level when a size is smaller than its header or overruns the range. This also
      // keeps the loop moving, since each accepted atom advances it by at least 8 bytes.
      if (size < head || size > end - at) return;
      const std::string type(reinterpret_cast<const char*>(&b[at + 4]), 4);
      if (type == path[depth]) {
        if (depth + 1 == path.size()) {
          if (seen++ == nth) found = at;
        } else {
          // Children are expected right after the header. Entries inside stsd cannot be reached
          // this way, because a version and a count come first.
          self(self, at + head, at + static_cast<std::size_t>(size), depth + 1);
        }
      }
      at += static_cast<std::size_t>(size);
    }
  };
  walk(walk, 0, b.size(), 0);
  return found;
}

inline bool writeFile(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(out);
}

// A movie of two r10k 16x8 samples (or `codec`'s, when given), its movie atom first: the first of
// `hugeSize` bytes, which the file holds as a hole (a sparse file, so no disk space goes to it),
// the second 512 bytes of 0x22 after it.
inline bool writeHugeFirstSampleMovie(const std::string& path, std::uint32_t hugeSize, std::uint32_t codec = 0) {
  HandMovie m;
  m.withTimecode = false;
  m.moovFirst = true;
  // A 16x8 frame at 4 bytes a pixel is 512 bytes. These samples serve to get two table entries;
  // their bytes are cut off below.
  m.samples = {Bytes(512, 0x11), Bytes(512, 0x22)};
  Bytes head = m.bytes();
  const auto stsd = findAtom(head, {"moov", "trak", "mdia", "minf", "stbl", "stsd"});
  const auto stsz = findAtom(head, {"moov", "trak", "mdia", "minf", "stbl", "stsz"});
  const auto mdat = findAtom(head, {"mdat"});
  if (!stsd || !stsz || !mdat) return false;
  // The codec follows the 8-byte atom header, version and flags, entry count and description size:
  // 8 + 4 + 4 + 4 = 20.
  if (codec != 0) put32At(head, *stsd + 20, codec);
  // Offset 20 in stsz is the first entry of the size table, after the header, version and flags,
  // constant size and count. The table is there because the constant size is 0.
  put32At(head, *stsz + 20, hugeSize);
  put32At(head, *mdat, 0);  // the media data runs to the end of the file
  const std::size_t dataStart = *mdat + 8;
  head.resize(dataStart);
  if (!writeFile(path, head)) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const Bytes second(512, 0x22);
  // Writing past the end of the file leaves a hole that reads as zeros, which becomes the first
  // sample. Both samples share one chunk, so the second is expected exactly `hugeSize` bytes after
  // the first.
  const bool written = ::pwrite(fd, second.data(), second.size(), static_cast<off_t>(dataStart + hugeSize)) == 512;
  // close() stands first so that the descriptor is released even when the write failed.
  return ::close(fd) == 0 && written;
}

}  // namespace hostile
