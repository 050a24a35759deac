// Checksum files as md5sum, sha256sum and xxhsum write them and check them with -c: one line per
// file, "<hex>  <name>". GNU's tools mark a name holding a backslash, a newline or a carriage
// return by a backslash before the line and write those three as "\\", "\n", "\r"; xxhsum 0.8
// writes every name as it is and has no such marks, so a name with a line break cannot be given to
// it at all.
#pragma once

#include <cstdint>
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

struct ChecksumFile {
  std::vector<ChecksumEntry> entries;  // in the file's order
  std::size_t otherLines = 0;          // lines that are no checksum line
};

// Reads a checksum file whole; false with the reason when it cannot be read, is larger than
// kMaxChecksumFileBytes, or has a line longer than any name (64 KiB).
bool ReadChecksumFile(const std::string& path, ChecksumFile* out, std::string* problem);

// The algorithm of a checksum file: from its name's suffix (".md5", ".sha256", ".xxh128"), else from
// the length of its sums where that tells (64 hex digits: SHA-256). None when neither does (32 hex
// digits may be MD5 or XXH128).
std::optional<Algorithm> AlgorithmOfChecksumFile(const std::string& path, const ChecksumFile& file);

}  // namespace digest
