/*
 * Answers simple questions about files and folders with stat and readdir, and creates them with
 * mkdir and WriteWholeFile. The manager holds no state, so one shared instance serves the whole
 * process. Failures come back as false or an empty optional.
 */
#include "platform/foundation/file_manager.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <memory>

#include "platform/foundation/whole_file_writer.h"

namespace ns {

NSFileManager& NSFileManager::defaultManager() {
  static NSFileManager manager;
  return manager;
}

bool NSFileManager::fileExistsAtPath(const std::string& path, bool* isDirectory) const {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    // Written on failure too, so the caller never reads a stale value; a null isDirectory means it
    // did not ask.
    if (isDirectory) *isDirectory = false;
    return false;
  }
  if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
  return true;
}

std::optional<std::vector<std::string>> NSFileManager::directoryContentsAtPath(const std::string& path) const {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), &::closedir);
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    // Copied, since the next readdir may overwrite the entry.
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool NSFileManager::createDirectoryAtPath(const std::string& path, const FileAttributes* attributes) const {
  // The kernel takes the umask off this mode: 0777 with a umask of 022 gives 0755.
  const mode_t mode = attributes && attributes->posixPermissions ? *attributes->posixPermissions : 0777;
  return ::mkdir(path.c_str(), mode) == 0;
}

bool NSFileManager::createFileAtPath(const std::string& path, std::span<const std::span<const std::uint8_t>> contents,
                                     const FileAttributes* attributes) const {
  WholeFileOptions options;
  if (attributes) options.permissions = attributes->posixPermissions;
  return WriteWholeFile(path, contents, options);
}

}  // namespace ns
