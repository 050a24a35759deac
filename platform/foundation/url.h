// File URLs: the platform's URL class, as far as movies are opened from them.
#pragma once

#include <optional>
#include <string>

namespace ns {

class NSURL {
 public:
  // A file URL for a path; none for an empty path. A relative path is taken from the current folder.
  static std::optional<NSURL> fileURLWithPath(const std::string& path);
  // Parses "file:///a%20b.mov" (percent escapes decoded) or any other scheme; none when malformed.
  static std::optional<NSURL> URLWithString(const std::string& text);

  bool isFileURL() const { return scheme_ == "file"; }
  const std::string& path() const { return path_; }  // decoded
  std::string absoluteString() const;                 // "file:///..." with escapes

 private:
  std::string scheme_;
  std::string path_;
};

}  // namespace ns
