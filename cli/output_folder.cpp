/*
 * Looks at the path with stat first and makes folders only when nothing is there, so an existing
 * folder is left as it is. Problems found by that look are marked as usage; those met while making
 * the folders are not.
 */
#include "cli/output_folder.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/foundation/file_check.h"

namespace cli {
namespace {

// mkdir -p: each missing component from the top, the system's reason for the first that fails.
int makeFolders(const std::string& dir) {
  for (std::size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
    const std::string part = dir.substr(0, at);
    // EEXIST is let through even for a plain file; the stat after the loop catches that. "/a/b/"
    // gives "/a", "/a/b" and then "/a/b/", which is skipped.
    if (!part.empty() && part.back() != '/' && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    if (at == std::string::npos) break;
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

}  // namespace

std::optional<OutputFolderProblem> PrepareOutputFolder(const std::string& dir, bool make) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::nullopt;
    return OutputFolderProblem{true, "output folder '" + dir + "': " + ns::SystemErrorText(ENOTDIR)};
  }
  if (errno != ENOENT) return OutputFolderProblem{true, "output folder '" + dir + "': " + ns::SystemErrorText(errno)};
  if (!make) return std::nullopt;  // it would be made
  if (const int error = makeFolders(dir); error != 0) {
    return OutputFolderProblem{false, "cannot make output folder '" + dir + "': " + ns::SystemErrorText(error)};
  }
  return std::nullopt;
}

}  // namespace cli
