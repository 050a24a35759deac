/*
 * Translates between stored data reference entries and file paths. ResolveDataRef reads an entry
 * as a self-reference, a URL or path, or an alias record, and makes the path absolute against the
 * movie's folder; StoreDataRef goes the other way and builds a new alias record for another file.
 * Both rely on CanonicalPath, so that different spellings of one file compare equal. What cannot
 * be resolved is not an error: the entry is kept and later stored as it was read.
 */
#include "platform/quicktime/model/data_reference.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/foundation/path.h"
#include "platform/foundation/url.h"
#include "platform/quicktime/io/byte_reader.h"

namespace qt::engine {
namespace {

// Stops at the first zero byte, or takes all the data if there is none.
std::string cString(const std::vector<std::uint8_t>& data) {
  std::string s;
  for (auto c : data) {
    if (c == 0) break;
    s.push_back(static_cast<char>(c));
  }
  return s;
}

// The POSIX path (tag 18) of an alias record, after its 150-byte fixed part.
bool aliasPosixPath(const std::vector<std::uint8_t>& rec, std::string* path) {
  constexpr std::size_t kFixed = 150;
  if (rec.size() < kFixed) return false;
  ByteReader r(std::span<const std::uint8_t>(rec).subspan(kFixed));
  // Each item is a 16-bit tag, a 16-bit length and the data, so fewer than 4 bytes left cannot
  // hold another.
  while (r.ok() && r.remaining() >= 4) {
    const std::int16_t tag = r.i16();
    const std::uint16_t len = r.u16();
    if (tag == -1) break;
    auto data = r.bytes(len);
    if (!r.ok()) return false;
    // Data of odd length is followed by a pad byte that the length does not count; without the
    // skip the next tag would be read one byte early.
    if (len % 2 != 0) r.skip(1);
    if (tag == 18 && !data.empty()) {
      path->assign(data.begin(), data.end());
      return true;
    }
  }
  return false;
}

// With the movie at /a/m.mov, "b/c.mov" becomes /a/b/c.mov before it is canonicalised.
std::string absoluteFrom(const std::string& p, const std::string& moviePath) {
  if (!p.empty() && p[0] == '/') return CanonicalPath(p);
  return CanonicalPath(ns::StringByAppendingPathComponent(ns::StringByDeletingLastPathComponent(moviePath), p));
}

// Empty pieces are left out, so "/a//b/" gives "a" and "b".
std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

void putBE16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

void putTag(std::vector<std::uint8_t>& b, std::int16_t tag, const std::string& data) {
  // The limit keeps the length within its 16-bit field. The pad byte below is not counted in it,
  // which is how aliasPosixPath reads it back.
  const std::size_t n = std::min<std::size_t>(data.size(), 0xFFFE);
  putBE16(b, static_cast<std::uint16_t>(tag));
  putBE16(b, static_cast<std::uint16_t>(n));
  b.insert(b.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
  if (n % 2 != 0) b.push_back(0);
}

// A Mac alias record (version 2) for a file: what QuickTime stores for a reference to another
// file, and what other readers (ffmpeg among them) follow. Besides the file's name it holds the
// levels from the movie's folder up to the nearest common folder and from there down to the file,
// the absolute path (tag 2) and the POSIX path (tag 18).
std::vector<std::uint8_t> aliasRecordFor(const std::string& file, const std::string& moviePath) {
  const auto to = components(file);
  const auto from = components(ns::StringByDeletingLastPathComponent(moviePath));
  std::size_t common = 0;
  while (common < from.size() && common + 1 < to.size() && from[common] == to[common]) ++common;
  // The common part stops short of the file's own name. For file /a/b/c.mov and movie /a/d/m.mov
  // only "a" is common, giving 2 - 1 + 1 = 2 levels from the movie and 3 - 1 = 2 to the file; two
  // files in one folder give 1 and 1.
  const auto levelsFrom = static_cast<std::uint16_t>(std::min<std::size_t>(from.size() - common + 1, 0xFFFF));
  const auto levelsTo = static_cast<std::uint16_t>(std::min<std::size_t>(to.size() - common, 0xFFFF));

  std::vector<std::uint8_t> r(150, 0);
  StoreBE16(r.data() + 6, 2);  // version
  StoreBE16(r.data() + 8, 0);  // a file
  const std::string name = to.empty() ? std::string() : to.back();
  // The name is a length byte followed by at most 63 bytes; the rest of the field stays zero.
  const std::size_t nameLen = std::min<std::size_t>(name.size(), 63);
  r[50] = static_cast<std::uint8_t>(nameLen);
  std::copy_n(name.begin(), nameLen, r.begin() + 51);
  StoreBE16(r.data() + 130, levelsFrom);
  StoreBE16(r.data() + 132, levelsTo);
  putTag(r, 2, file);
  putTag(r, 18, file);
  // aliasPosixPath reads this tag as -1 and stops there.
  putBE16(r, 0xFFFF);  // end of the tagged data
  putBE16(r, 0);
  // The record's total size, which can be filled in only after the tagged data has been added.
  StoreBE16(r.data() + 4, static_cast<std::uint16_t>(std::min<std::size_t>(r.size(), 0xFFFF)));
  return r;
}

}  // namespace

std::string CanonicalPath(const std::string& path) {
  if (path.empty()) return path;
  // Given a null buffer, realpath allocates the result with malloc, so it has to be released with
  // free.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (real) return real.get();
  // A file not made yet: canonicalise its folder.
  const std::string dir = ns::StringByDeletingLastPathComponent(path);
  const std::string name = ns::LastPathComponent(path);
  // A bare file name has no folder part and is looked up in the current directory. If the folder
  // does not exist either, the path comes back unchanged.
  std::unique_ptr<char, decltype(&std::free)> realDir(::realpath(dir.empty() ? "." : dir.c_str(), nullptr), &std::free);
  if (realDir) return ns::StringByAppendingPathComponent(realDir.get(), name);
  return path;
}

std::string FileURLFromPath(const std::string& absolutePath) {
  const auto url = ns::NSURL::fileURLWithPath(absolutePath);
  return url ? url->absoluteString() : std::string("file://");
}

bool PathFromFileURL(const std::string& text, std::string* path) {
  const auto url = ns::NSURL::URLWithString(text);
  if (!url || !url->isFileURL() || url->path().empty() || url->path().front() != '/') return false;
  *path = url->path();
  return true;
}

DataRef ResolveDataRef(const DataReferenceAtom::Entry& entry, const std::string& moviePath) {
  DataRef ref;
  ref.stored = entry;
  if (entry.selfReference()) {
    // A movie without a path has no file to name yet, so the reference stays symbolic.
    ref.kind = moviePath.empty() ? DataRef::Kind::movieFile : DataRef::Kind::file;
    ref.path = moviePath;
    return ref;
  }
  std::string p;
  if (entry.type == URLDataHandlerSubType) {
    const std::string text = cString(entry.data);
    // Text that is not a file URL is taken as a path unless it contains "://": "clips/a.mov"
    // resolves against the movie's folder, while an http URL stays unresolved. The comma
    // expression copies the text to p only in that path case.
    if (PathFromFileURL(text, &p) || (!text.empty() && text.find("://") == std::string::npos && (p = text, true))) {
      ref.kind = DataRef::Kind::file;
      ref.path = absoluteFrom(p, moviePath);
      return ref;
    }
  } else if (entry.type == AliasDataHandlerSubType && aliasPosixPath(entry.data, &p)) {
    ref.kind = DataRef::Kind::file;
    ref.path = absoluteFrom(p, moviePath);
    return ref;
  }
  ref.kind = DataRef::Kind::unresolved;
  return ref;
}

DataReferenceAtom::Entry StoreDataRef(const DataRef& ref, const std::string& targetPath) {
  DataReferenceAtom::Entry e;
  switch (ref.kind) {
    case DataRef::Kind::movieFile:
      return e;  // url , self
    case DataRef::Kind::file:
      // Both sides are canonicalised, so a symbolic link to the target file still yields a
      // self-reference, the default entry.
      if (!targetPath.empty() && CanonicalPath(ref.path) == CanonicalPath(targetPath)) return e;
      e.type = AliasDataHandlerSubType;
      e.flags = 0;
      e.data = aliasRecordFor(CanonicalPath(ref.path), CanonicalPath(targetPath));
      return e;
    case DataRef::Kind::unresolved:
    case DataRef::Kind::supplied:  // the storage writes these only into self-contained files
      return ref.stored;
  }
  return e;
}

}  // namespace qt::engine
