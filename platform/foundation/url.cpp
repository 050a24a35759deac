/*
 * Converts between paths, URL text and the scheme and path an NSURL holds. The path is stored
 * decoded: URLWithString undoes percent escapes while parsing, and absoluteString puts them back.
 * Malformed input gives nullopt, so a caller never gets a half-filled URL.
 */
#include "platform/foundation/url.h"

#include <unistd.h>

#include <cctype>
#include <climits>

namespace ns {
namespace {
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<NSURL> NSURL::fileURLWithPath(const std::string& path) {
  if (path.empty()) return std::nullopt;
  NSURL url;
  url.scheme_ = "file";
  if (path.front() == '/') {
    url.path_ = path;
  } else {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return std::nullopt;
    std::string base = cwd;
    // The root already ends in '/', so it is dropped to avoid "//a.mov".
    url.path_ = (base == "/" ? "" : base) + "/" + path;
  }
  return url;
}

std::optional<NSURL> NSURL::URLWithString(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  NSURL url;
  for (std::size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    // Lower case, so that "FILE:" also passes isFileURL, which compares exactly.
    url.scheme_.push_back(static_cast<char>(std::tolower(c)));
  }
  std::string rest = text.substr(colon + 1);
  if (rest.rfind("//", 0) == 0) {
    const auto slash = rest.find('/', 2);
    const std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    // A local path cannot name a file on another host. For other schemes the host is dropped and
    // only the rest kept.
    if (url.isFileURL() && !host.empty() && host != "localhost") return std::nullopt;
    rest = slash == std::string::npos ? "/" : rest.substr(slash);
  }
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%') {
      if (i + 2 >= rest.size()) return std::nullopt;
      const int hi = hexValue(rest[i + 1]), lo = hexValue(rest[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // "%2F" gives 2 * 16 + 15 = 47, which is '/'.
      url.path_.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      url.path_.push_back(rest[i]);
    }
  }
  // A decoded "%00" would end the path early in calls that take C strings.
  if (url.isFileURL() && (url.path_.empty() || url.path_.find('\0') != std::string::npos)) return std::nullopt;
  return url;
}

std::string NSURL::absoluteString() const {
  static const char* hex = "0123456789ABCDEF";
  std::string out = scheme_ + "://";
  // Unsigned, so that bytes from 0x80 up give valid indexes into hex: 0xC3 gives 12 and 3, "%C3".
  for (unsigned char c : path_) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace ns
