/*
 * Turns one path of the input into entries of the work list, appended to vectors the caller owns.
 * AppendWork chooses the case: a path that is no folder goes in unchanged, a folder is replaced by
 * its direct entries, or, with moviesOnly, AppendMovies looks through it. AppendMovies calls
 * itself for subfolders, with one set of visited folders shared by the whole descent.
 */
#include "action/work_list.h"

#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <string>
#include <utility>

#include "platform/foundation/counted.h"
#include "platform/foundation/file_check.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/system_log.h"
#include "platform/quicktime/api/movie_signature.h"

namespace action {
namespace {

using FolderId = std::pair<dev_t, ino_t>;

// The counters are locals, so the log line and the entry in `unlisted` speak of this folder alone,
// not of its subfolders.
void AppendMovies(const std::string& folder, const FolderExpansion& expansion, std::set<FolderId>* visited,
                  std::vector<std::string>* work, std::vector<UnlistedFolder>* unlisted) {
  struct stat st {};
  // A folder reached again through a link is not listed twice (nor for ever, in a loop of links).
  if (::stat(folder.c_str(), &st) != 0 || !visited->insert({st.st_dev, st.st_ino}).second) return;
  // Cleared so that an older error is not given as the reason here; if the listing fails without
  // setting errno, EIO stands in.
  errno = 0;
  const auto names = ns::NSFileManager::defaultManager().directoryContentsAtPath(folder);
  if (!names) {
    unlisted->push_back({folder, ns::SystemErrorText(errno != 0 ? errno : EIO)});
    return;
  }
  std::size_t movies = 0, folders = 0, others = 0;
  for (const std::string& name : *names) {
    const std::string path = ns::StringByAppendingPathComponent(folder, name);
    struct stat entry {};
    // stat follows links: a link to a folder counts as a folder, and a dangling link fails here
    // and is counted among the others.
    const bool known = ::stat(path.c_str(), &entry) == 0;
    if (known && S_ISDIR(entry.st_mode)) {
      if (expansion.recursive) {
        AppendMovies(path, expansion, visited, work, unlisted);
      } else {
        ++folders;
      }
    } else if (known && S_ISREG(entry.st_mode) && qt::FileStartsLikeMovie(path)) {
      ++movies;
      work->push_back(path);
    } else {
      ++others;
    }
  }
  if (folders + others > 0) {
    auto counted = [](std::size_t n, const char* one, const char* many) {
      return ns::Counted(static_cast<std::int64_t>(n), one, many);
    };
    // Two folders and one file are joined by "and" and take the plural ending; a single entry
    // takes the singular.
    std::string passed = folders > 0 ? counted(folders, "folder", "folders") : std::string();
    if (others > 0) passed += (passed.empty() ? "" : " and ") + counted(others, "file", "files");
    passed += folders + others == 1 ? " that is not a movie" : " that are not movies";
    ns::NSLog("Folder " + folder + ": " + counted(movies, "movie", "movies") + "; passed over " + passed + "\n");
  }
  // Silence and success for a card given without -r would hide that nothing was converted.
  if (movies == 0 && folders > 0) {
    // `folders` only grows without `recursive`, so a recursive run never gets here.
    unlisted->push_back(
        {folder, ns::Counted(static_cast<std::int64_t>(folders), "subfolder", "subfolders") + "; -r takes them", true});
  }
}

}  // namespace

void AppendWork(const std::string& path, const FolderExpansion& expansion, std::vector<std::string>* work,
                std::vector<UnlistedFolder>* unlisted) {
  const ns::NSFileManager& fm = ns::NSFileManager::defaultManager();
  bool isDirectory = false;
  if (!fm.fileExistsAtPath(path, &isDirectory) || !isDirectory) {
    work->push_back(path);
  } else if (expansion.moviesOnly) {
    std::set<FolderId> visited;
    AppendMovies(path, expansion, &visited, work, unlisted);
  } else if (const auto names = fm.directoryContentsAtPath(path)) {
    for (const std::string& name : *names) work->push_back(ns::StringByAppendingPathComponent(path, name));
  }
}

}  // namespace action
