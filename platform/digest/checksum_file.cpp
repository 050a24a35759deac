/*
 * Turns sums and names into checksum lines and reads such lines back. Reading runs in layers:
 * ReadChecksumFile opens and measures the file and passes each piece to ChecksumLines::feed, which
 * cuts it at newlines and joins lines split between pieces, and ParseChecksumLine decides whether
 * a line gives an entry for the caller's sink. finish must follow the last feed, or an
 * unterminated last line is lost. A line that does not parse is only counted, while an overlong
 * line or a failed read ends the reading.
 */
#include "platform/digest/checksum_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/foundation/file_descriptor.h"

namespace digest {
namespace {

bool needsMarks(std::string_view name) { return name.find_first_of("\\\n\r") != std::string_view::npos; }

bool isHex(std::string_view text) {
  // An empty sum is refused, so a line that starts with a space gives no entry.
  if (text.empty()) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// The name of a marked line back as it is: "\\" "\n" "\r"; none for any other backslash pair.
std::optional<std::string> unmark(std::string_view marked) {
  std::string name;
  name.reserve(marked.size());
  for (std::size_t i = 0; i < marked.size(); ++i) {
    if (marked[i] != '\\') {
      name.push_back(marked[i]);
      continue;
    }
    // Steps to the character after the backslash; a backslash that ends the name has no partner
    // and spoils the whole name.
    if (++i == marked.size()) return std::nullopt;
    switch (marked[i]) {
      case '\\':
        name.push_back('\\');
        break;
      case 'n':
        name.push_back('\n');
        break;
      case 'r':
        name.push_back('\r');
        break;
      default:
        return std::nullopt;
    }
  }
  return name;
}

std::string errorText(int e) { return std::strerror(e); }

}  // namespace

std::optional<std::string> ChecksumLine(Algorithm algorithm, std::string_view hex, std::string_view name) {
  std::string line;
  // Names for xxh128 stay unmarked whatever they hold, so the line break test below can fail only
  // for them; a name for another algorithm gets here with nothing to mark.
  if (algorithm == Algorithm::xxh128 || !needsMarks(name)) {
    if (name.find_first_of("\n\r") != std::string_view::npos) return std::nullopt;
    line.reserve(hex.size() + name.size() + 3);
    line.append(hex).append("  ").append(name).push_back('\n');
    return line;
  }
  line.push_back('\\');
  line.append(hex).append("  ");
  for (const char c : name) {
    if (c == '\\') {
      line.append("\\\\");
    } else if (c == '\n') {
      line.append("\\n");
    } else if (c == '\r') {
      line.append("\\r");
    } else {
      line.push_back(c);
    }
  }
  line.push_back('\n');
  return line;
}

std::optional<ChecksumEntry> ParseChecksumLine(std::string_view line) {
  const bool marked = !line.empty() && line.front() == '\\';
  if (marked) line.remove_prefix(1);
  const std::size_t gap = line.find(' ');
  // Two separator characters must follow the sum, which also keeps line[gap + 1] inside the text:
  // "ab " has gap 2 and size 3, and 4 > 3 refuses it.
  if (gap == std::string_view::npos || gap + 2 > line.size()) return std::nullopt;
  const std::string_view hex = line.substr(0, gap);
  if (!isHex(hex) || (line[gap + 1] != ' ' && line[gap + 1] != '*')) return std::nullopt;
  const std::string_view rawName = line.substr(gap + 2);
  if (rawName.empty()) return std::nullopt;
  ChecksumEntry entry;
  entry.hex.reserve(hex.size());
  for (const char c : hex) entry.hex.push_back(static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c));
  if (marked) {
    std::optional<std::string> name = unmark(rawName);
    if (!name) return std::nullopt;
    entry.name = std::move(*name);
  } else {
    entry.name = std::string(rawName);
  }
  return entry;
}

bool ChecksumLines::line(std::string_view text, const ChecksumEntrySink& take) {
  // The carriage return goes before the length test, so it does not count towards the limit.
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (text.size() > kMaxChecksumLineBytes) {
    problem_ = "a line longer than " + std::to_string(kMaxChecksumLineBytes) + " bytes; not a checksum file";
    return false;
  }
  if (auto entry = ParseChecksumLine(text)) {
    take(std::move(*entry));
  } else {
    ++otherLines_;
  }
  return true;
}

bool ChecksumLines::feed(std::string_view bytes, const ChecksumEntrySink& take) {
  if (!problem_.empty()) return false;
  for (std::size_t end; (end = bytes.find('\n')) != std::string_view::npos; bytes.remove_prefix(end + 1)) {
    bool ok = false;
    if (pending_.empty()) {
      ok = line(bytes.substr(0, end), take);
    } else {
      // The cap bounds the copy yet leaves two bytes over the limit: a line cut to 65538 bytes is
      // still 65537 after losing a carriage return, so line() refuses it.
      pending_.append(bytes.substr(0, std::min(end, kMaxChecksumLineBytes + 2)));
      ok = line(pending_, take);
      pending_.clear();
    }
    if (!ok) return false;
  }
  // What is left is the start of a line: kept only up to what a line may hold (and its carriage return).
  if (pending_.size() + bytes.size() > kMaxChecksumLineBytes + 1) {
    problem_ = "a line longer than " + std::to_string(kMaxChecksumLineBytes) + " bytes; not a checksum file";
    return false;
  }
  // One byte over the limit may wait here, as it could be a carriage return; line() settles that
  // once the line ends.
  pending_.append(bytes);
  return true;
}

bool ChecksumLines::finish(const ChecksumEntrySink& take) {
  if (!problem_.empty()) return false;
  if (pending_.empty()) return true;
  const bool ok = line(pending_, take);
  pending_.clear();
  return ok;
}

bool ReadChecksumFile(const std::string& path, const ChecksumEntrySink& take, std::size_t* otherLines,
                      std::string* problem) {
  if (otherLines) *otherLines = 0;
  // O_NONBLOCK: a FIFO opens at once (and is then refused), where a blocking open would wait for a writer.
  const ns::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    *problem = path + ": " + errorText(errno);
    return false;
  }
  // Asks the open descriptor, not the path, so the checks concern the very file that is read even
  // if the path is replaced meanwhile.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    *problem = path + ": " + errorText(errno);
    return false;
  }
  // A FIFO or a device could be read for ever.
  if (!S_ISREG(st.st_mode)) {
    *problem = path + ": not a regular file";
    return false;
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxChecksumFileBytes) {
    *problem = path + ": " + std::to_string(st.st_size) + " bytes, more than a checksum file of " +
               std::to_string(kMaxChecksumFileBytes) + " bytes would hold";
    return false;
  }
  ChecksumLines lines;
  char buffer[64 * 1024];
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      *problem = path + ": " + errorText(errno);
      return false;
    }
    if (got == 0) break;
    total += static_cast<std::uint64_t>(got);
    // The file may have grown since it was measured.
    if (total > kMaxChecksumFileBytes) {
      *problem = path + ": grew past " + std::to_string(kMaxChecksumFileBytes) + " bytes while it was read";
      return false;
    }
    // Entries go to the sink as they are found, so a caller may already hold some when a later
    // piece makes the read fail.
    if (!lines.feed(std::string_view(buffer, static_cast<std::size_t>(got)), take)) {
      *problem = path + ": " + lines.problem();
      return false;
    }
  }
  if (!lines.finish(take)) {
    *problem = path + ": " + lines.problem();
    return false;
  }
  // Set only on success; after a failure the caller keeps the 0 stored at the start.
  if (otherLines) *otherLines = lines.otherLines();
  return true;
}

bool ReadChecksumFile(const std::string& path, ChecksumFile* out, std::string* problem) {
  *out = {};
  return ReadChecksumFile(
      path, [out](ChecksumEntry&& e) { out->entries.push_back(std::move(e)); }, &out->otherLines, problem);
}

std::optional<Algorithm> AlgorithmOfChecksumName(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  // A dot counts only after the last slash: in "/a.d/sums" the dot is at 2 and the slash at 4, so
  // the folder's dot gives no suffix.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    return AlgorithmNamed(std::string_view(path).substr(dot + 1));
  return std::nullopt;
}

std::optional<Algorithm> AlgorithmOfChecksumFile(const std::string& path, const ChecksumFile& file) {
  // The suffix wins over the sums, and below only the first entry's length is looked at.
  if (const auto named = AlgorithmOfChecksumName(path)) return named;
  if (!file.entries.empty() && file.entries.front().hex.size() == HexDigits(Algorithm::sha256))
    return Algorithm::sha256;
  return std::nullopt;
}

}  // namespace digest
