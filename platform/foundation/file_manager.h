// The platform's file manager, as far as the action and the translator use it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ns {

// Attributes given to created files and folders; absent fields take the platform's defaults.
struct FileAttributes {
  std::optional<mode_t> posixPermissions;
};

class NSFileManager {
 public:
  static NSFileManager& defaultManager();

  // Whether something exists at path (symbolic links followed), and whether it is a folder.
  bool fileExistsAtPath(const std::string& path, bool* isDirectory) const;

  // The names of a folder's entries, one level, hidden entries included, "." and ".." left out,
  // sorted by name (byte order) so that runs are repeatable; none when the folder cannot be listed.
  std::optional<std::vector<std::string>> directoryContentsAtPath(const std::string& path) const;

  // Creates one folder (no intermediate folders). False when it cannot be made or already exists.
  bool createDirectoryAtPath(const std::string& path, const FileAttributes* attributes) const;

  // Writes a file whose contents are the given pieces, one after the other, with gathered writes,
  // whole or not at all (WriteWholeFile, with its default durability: no sync): a temporary file
  // beside path, renamed over it, replacing a file already there. On failure the temporary file is
  // removed and false returned (errno tells why).
  bool createFileAtPath(const std::string& path, std::span<const std::span<const std::uint8_t>> contents,
                        const FileAttributes* attributes) const;
};

}  // namespace ns
