// libFuzzer target: the input is a checksum manifest. It is read as a file is, in pieces (of a
// size the first byte picks, so that lines are split at every place); each entry read is written
// again in each algorithm's form and read back, and the whole list written as one manifest and read
// back. Crashes, sanitizer reports, a line that does not read back as the entry it was written from,
// and a reread list that differs count as findings.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/digest/checksum_file.h"

namespace {

struct Read {
  std::vector<digest::ChecksumEntry> entries;
  bool ok = true;
};

Read ReadAll(std::string_view text, std::size_t piece) {
  Read r;
  digest::ChecksumLines lines;
  const auto take = [&](digest::ChecksumEntry&& e) { r.entries.push_back(std::move(e)); };
  for (std::size_t at = 0; at < text.size() && r.ok; at += piece) r.ok = lines.feed(text.substr(at, piece), take);
  if (r.ok) r.ok = lines.finish(take);
  if (!r.ok && lines.problem().empty()) __builtin_trap();
  return r;
}

bool Same(const digest::ChecksumEntry& a, const digest::ChecksumEntry& b) { return a.hex == b.hex && a.name == b.name; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = std::size_t{data[0]} + 1;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const Read first = ReadAll(text, piece);
  if (!first.ok) return 0;
  std::string again;
  // A name's marks (a backslash written as two) can make its line longer than a line read may be.
  bool fitsALine = true;
  for (const digest::ChecksumEntry& e : first.entries) {
    for (const digest::Algorithm a : {digest::Algorithm::md5, digest::Algorithm::sha256, digest::Algorithm::xxh128}) {
      const std::optional<std::string> line = digest::ChecksumLine(a, e.hex, e.name);
      if (!line) {
        // Only xxhsum's form cannot hold a name, one with a line break.
        if (a != digest::Algorithm::xxh128 || e.name.find_first_of("\n\r") == std::string::npos) __builtin_trap();
        continue;
      }
      if (line->empty() || line->back() != '\n') __builtin_trap();
      const std::optional<digest::ChecksumEntry> back =
          digest::ParseChecksumLine(std::string_view(*line).substr(0, line->size() - 1));
      if (!back || !Same(*back, e)) __builtin_trap();
      if (a != digest::Algorithm::md5) continue;
      again += *line;
      fitsALine = fitsALine && line->size() - 1 <= digest::kMaxChecksumLineBytes;
    }
  }
  if (!fitsALine) return 0;
  const Read second = ReadAll(again, piece);
  if (!second.ok || second.entries.size() != first.entries.size()) __builtin_trap();
  for (std::size_t i = 0; i < first.entries.size(); ++i)
    if (!Same(second.entries[i], first.entries[i])) __builtin_trap();
  return 0;
}
