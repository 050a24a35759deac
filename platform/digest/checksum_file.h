// Checksum files as md5sum, sha256sum and xxhsum write them and check them with -c: one line per
// file, "<hex>  <name>". GNU's tools mark a name holding a backslash, a newline or a carriage
// return by a backslash before the line and write those three as "\\", "\n", "\r"; xxhsum 0.8
// writes every name as it is and has no such marks, so a name with a line break cannot be given to
// it at all.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mov2dpx/platform/digest/hasher.h"

namespace digest {

// The line (newline included) for a file, in the form the algorithm's tool reads; none when that
// tool cannot read the name (a line break, for xxhsum).
std::optional<std::string> ChecksumLine(Algorithm algorithm, std::string_view hex, std::string_view name);

struct ChecksumEntry {
  std::string hex;  // lower case
  std::string name;
};

// One line, without its newline: "<hex>  <name>", "<hex> *<name>" (binary mode, as `md5sum -b`
// writes), either with the backslash form. None for anything else (a blank line, a comment).
std::optional<ChecksumEntry> ParseChecksumLine(std::string_view line);

// Larger checksum files are refused before they are read: 4 GiB of lines name millions of files.
inline constexpr std::uint64_t kMaxChecksumFileBytes = 1ull << 30;
// A line longer than any name (its line end not counted) is no checksum file's.
inline constexpr std::size_t kMaxChecksumLineBytes = 64 * 1024;

using ChecksumEntrySink = std::function<void(ChecksumEntry&&)>;

// A checksum file's lines as its bytes come, in pieces of any size, in memory bounded by one line.
// Lines end at a newline, a carriage return before it taken off (as `md5sum -c` reads a file
// written on Windows); the last line needs no newline.
class ChecksumLines {
 public:
  // Hands each checksum line of the bytes to `take`; false, with the reason in problem(), once a
  // line is longer than kMaxChecksumLineBytes (nothing more is taken then).
  bool feed(std::string_view bytes, const ChecksumEntrySink& take);
  // The last line, when the file does not end with a newline.
  bool finish(const ChecksumEntrySink& take);
  std::size_t otherLines() const { return otherLines_; }  // lines that are no checksum line
  const std::string& problem() const { return problem_; }

 private:
  bool line(std::string_view text, const ChecksumEntrySink& take);

  std::string pending_;
  std::size_t otherLines_ = 0;
  std::string problem_;
};

// Reads a checksum file streaming, each checksum line to `take` in the file's order; false with
// the reason (the path first) when it cannot be read, is no regular file (a FIFO, a folder, a
// device), is larger than kMaxChecksumFileBytes or has a line longer than kMaxChecksumLineBytes.
bool ReadChecksumFile(const std::string& path, const ChecksumEntrySink& take, std::size_t* otherLines,
                      std::string* problem);

struct ChecksumFile {
  std::vector<ChecksumEntry> entries;  // in the file's order
  std::size_t otherLines = 0;          // lines that are no checksum line
};

// The same, every entry kept.
bool ReadChecksumFile(const std::string& path, ChecksumFile* out, std::string* problem);

// The algorithm of a checksum file: from its name's suffix (".md5", ".sha256", ".xxh128"), else from
// the length of its sums where that tells (64 hex digits: SHA-256). None when neither does (32 hex
// digits may be MD5 or XXH128).
std::optional<Algorithm> AlgorithmOfChecksumFile(const std::string& path, const ChecksumFile& file);
// What the name's suffix alone tells.
std::optional<Algorithm> AlgorithmOfChecksumName(const std::string& path);

}  // namespace digest
