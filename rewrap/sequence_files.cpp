/*
 * Turns a folder or the first file of a sequence into a name pattern and runs of consecutive
 * numbers. One pass over the folder splits every candidate name into prefix, digits and extension
 * and groups it by prefix and extension. Exactly one group may remain; its digit counts must fit a
 * single %0Nd pattern, and only then are the numbers sorted and joined into runs. Names are not
 * stored, so later paths are rebuilt from the pattern, which is why a name that departs from it is
 * refused.
 */
#include "rewrap/sequence_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

namespace rewrap {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxDigits = 18;  // numbers stay below 10^18, inside 64 bits

struct NameParts {
  std::string prefix;
  std::string digits;
  std::string suffix;
};

// "clip_00012.dpx" -> "clip_", "00012", ".dpx"; false for a name without a number before its
// extension.
bool splitName(const std::string& name, NameParts* parts) {
  // Only the digits directly before the last dot count: "shot.v2.0012.dpx" splits into "shot.v2.",
  // "0012" and ".dpx". The prefix may be empty, as in "0001.dpx".
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::size_t start = dot;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1]))) --start;
  // Refuses a name with no digits there, and one with so many that std::stoull could overflow in
  // the callers.
  if (start == dot || dot - start > kMaxDigits) return false;
  parts->prefix = name.substr(0, start);
  parts->digits = name.substr(start, dot - start);
  parts->suffix = name.substr(dot);
  return true;
}

// Letter case is ignored here but kept in the group's key, so .dpx and .DPX files in one folder
// count as two sequences.
bool isDpxSuffix(const std::string& suffix) {
  if (suffix.size() != 4) return false;
  std::string lower = suffix;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == ".dpx";
}

// Digits needed without padding: 0 gives 1, 999 gives 3 and 1000 gives 4.
int decimalWidth(std::uint64_t n) {
  int w = 1;
  while (n >= 10) {
    n /= 10;
    ++w;
  }
  return w;
}

// Pads as %0Nd does, never cutting: 12 at width 5 is "00012", while 100000 at width 4 stays
// "100000".
std::string padded(std::uint64_t number, int width) {
  std::string n = std::to_string(number);
  if (static_cast<int>(n.size()) < width) n.insert(0, static_cast<std::size_t>(width) - n.size(), '0');
  return n;
}

// What stands at a path when it is no regular file (a link followed); none for a file.
std::optional<std::string> notAFile(const fs::path& path) {
  std::error_code ec;
  const fs::file_status target = fs::status(path, ec);
  if (fs::is_regular_file(target)) return std::nullopt;
  // The first status followed the link, so the link itself is looked at again: if it is there, its
  // target is missing; if not, the entry vanished after the folder was listed.
  if (!fs::exists(target))
    return std::string(fs::is_symlink(fs::symlink_status(path, ec)) ? "a dangling link" : "gone");
  if (fs::is_directory(target)) return std::string("a folder");
  if (fs::is_fifo(target)) return std::string("a FIFO");
  if (fs::is_block_file(target) || fs::is_character_file(target)) return std::string("a device");
  if (fs::is_socket(target)) return std::string("a socket");
  return std::string("no regular file");
}

// Returns false so that a caller can report and leave in one statement; a null problem drops the
// text.
bool fail(std::string* problem, std::string text) {
  if (problem) *problem = std::move(text);
  return false;
}

// One group of names that share prefix and extension: each file's number and digit count.
struct Group {
  // The digit count is kept beside the number because padding is lost once the digits are parsed,
  // and the check of the numbering needs it.
  std::vector<std::pair<std::uint64_t, int>> numbers;
};

}  // namespace

std::string SequenceFiles::nameOf(std::uint64_t number) const { return prefix + padded(number, digits) + suffix; }

std::string SequenceFiles::pathOf(std::uint64_t number) const {
  return folder.empty() ? nameOf(number) : folder + "/" + nameOf(number);
}

// Files present, not the span of numbers: runs of 3 and 2 files give 5 whatever gap lies between
// them.
std::uint64_t SequenceFiles::fileCount() const {
  std::uint64_t n = 0;
  for (const NumberRun& r : runs) n += r.count;
  return n;
}

std::string SequenceFiles::pattern() const { return prefix + "%0" + std::to_string(digits) + "d" + suffix; }

// The result is built aside and moved to *out at the end, so a failure leaves the caller's value
// untouched.
bool FindSequence(const std::string& input, bool allowGaps, SequenceFiles* out, std::string* problem) {
  std::error_code ec;
  const fs::file_status st = fs::status(input, ec);
  if (ec || !fs::exists(st)) return fail(problem, input + ": no such file or folder");
  const bool fromFolder = fs::is_directory(st);
  if (!fromFolder && !fs::is_regular_file(st)) return fail(problem, input + ": neither a folder nor a file");

  SequenceFiles seq;
  NameParts named;
  // For a folder this stays 0 and lets every number through.
  std::uint64_t from = 0;
  if (fromFolder) {
    seq.folder = input;
    while (seq.folder.size() > 1 && seq.folder.back() == '/') seq.folder.pop_back();
  } else {
    const fs::path p(input);
    // Empty for a bare file name. The listing below then reads ".", while the paths built later
    // stay bare as the user gave them.
    seq.folder = p.parent_path().string();
    if (!splitName(p.filename().string(), &named))
      return fail(problem, input + ": not a numbered file (NAME_0000.dpx) that starts a sequence");
    from = std::stoull(named.digits);
  }

  std::map<std::pair<std::string, std::string>, Group> groups;
  // An error while listing ends the loop just as the end of the folder does, so ec is tested after
  // it; otherwise a half-read folder would pass for a shorter sequence.
  for (fs::directory_iterator it(seq.folder.empty() ? "." : seq.folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    NameParts parts;
    if (name.empty() || name[0] == '.' || !splitName(name, &parts)) continue;
    // A folder accepts any prefix with a DPX extension. A named file sets both prefix and
    // extension, and they must match exactly, letter case included.
    if (fromFolder ? !isDpxSuffix(parts.suffix) : (parts.prefix != named.prefix || parts.suffix != named.suffix))
      continue;
    // A frame number held by no file (a FIFO, a device, a folder, a dangling link) is named as what it is.
    if (const auto what = notAFile(it->path()))
      return fail(problem, it->path().string() + " is " + *what + ", not a DPX file");
    const std::uint64_t number = std::stoull(parts.digits);
    // Naming clip_0100.dpx starts the sequence there; lower numbers are left out and not treated
    // as a gap.
    if (number < from) continue;
    groups[{parts.prefix, parts.suffix}].numbers.emplace_back(number, static_cast<int>(parts.digits.size()));
  }
  if (ec) return fail(problem, seq.folder + ": the folder cannot be read (" + ec.message() + ")");
  if (groups.empty()) return fail(problem, input + ": no numbered DPX files (NAME_0000.dpx) in it");
  // Reached for a folder alone, since a named file lets just one prefix and extension into the
  // map. The # signs show the narrowest digit count of each group.
  if (groups.size() > 1) {
    std::string names;
    for (const auto& [key, group] : groups) {
      int width = kMaxDigits;
      for (const auto& n : group.numbers) width = std::min(width, n.second);
      names += (names.empty() ? "" : ", ") + key.first + std::string(static_cast<std::size_t>(width), '#') + key.second;
    }
    return fail(problem, input + ": " + std::to_string(groups.size()) + " sequences in one folder (" + names +
                             "); name the first file of the one to rewrap");
  }

  auto& [key, group] = *groups.begin();
  seq.prefix = key.first;
  seq.suffix = key.second;
  // The narrowest name gives the padding width, because unpadded numbers grow: 998, 999 and 1000
  // have widths 3, 3 and 4, and the width is 3.
  seq.digits = fromFolder ? static_cast<int>(kMaxDigits) : static_cast<int>(named.digits.size());
  for (const auto& n : group.numbers) seq.digits = std::min(seq.digits, n.second);
  // Every name must be the one %0Nd gives its number: no wider names with leading zeros, no two
  // names for one number.
  for (const auto& [number, width] : group.numbers) {
    // With a width of 3, 1000 passes because max(3, 4) is 4, but 0998 beside 999 fails, having 4
    // digits where 3 are due. Of 12 and 0012 the second fails in the same way, so the numbers are
    // unique from here on; the joining of runs below relies on that.
    if (width != std::max(seq.digits, decimalWidth(number)))
      return fail(problem, seq.prefix + padded(number, width) + seq.suffix + " does not follow the numbering of " +
                               seq.pattern());
  }
  std::vector<std::uint64_t> numbers;
  numbers.reserve(group.numbers.size());
  for (const auto& n : group.numbers) numbers.push_back(n.first);
  // Swapping with an empty vector gives the pairs' memory back before the sort, which clear()
  // would not do.
  std::vector<std::pair<std::uint64_t, int>>().swap(group.numbers);
  // A folder is listed in no particular order, and runs can only be joined from ascending numbers.
  std::sort(numbers.begin(), numbers.end());

  // Extends the last run while the number is the one due next: 1, 2, 3, 7 become the runs {1, 3}
  // and {7, 1}.
  for (std::uint64_t n : numbers) {
    if (!seq.runs.empty() && seq.runs.back().first + seq.runs.back().count == n) {
      ++seq.runs.back().count;
      continue;
    }
    // In that example the number due is 4 and the one found is 7, so the gap reported is 4 to 6.
    // The first gap ends the search.
    if (!seq.runs.empty() && !allowGaps) {
      const std::uint64_t missing = seq.runs.back().first + seq.runs.back().count;
      return fail(problem, seq.pathOf(missing) + " is missing: the sequence " + seq.pattern() + " has a gap from " +
                               std::to_string(missing) + " to " + std::to_string(n - 1) +
                               " (--allow-gaps holds the frame before a gap over it)");
    }
    seq.runs.push_back({n, 1});
  }
  *out = std::move(seq);
  return true;
}

}  // namespace rewrap
