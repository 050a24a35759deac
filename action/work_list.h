// The action's work list: the paths of its input with folders replaced by what they hold. As the
// workflow step was first made, a folder stands for every entry of it, one level deep. A host can
// ask instead for the movies in it, picked by their first bytes (so text files, the DPX files of an
// earlier run and other strays are passed over), and for its subfolders' movies too.
#pragma once

#include <string>
#include <vector>

namespace action {

struct FolderExpansion {
  bool moviesOnly = false;  // only entries that begin as a movie file does
  bool recursive = false;   // with moviesOnly: the movies of subfolders too, depth first in name order
};

// A folder that could not be listed, and the system's reason; or (listed) a folder given without
// its subfolders that holds no movie but has subfolders, which the user most likely meant.
struct UnlistedFolder {
  std::string path;
  std::string reason;   // the system's; for a listed one "N subfolders; -r takes them"
  bool listed = false;
};

// Appends to `work` the path itself (a file, or a path that does not exist) or, for a folder, its
// entries as asked. Entries passed over are counted in one line of the log per folder. Folders that
// cannot be listed add nothing and are appended to `unlisted`, and so is a folder given without -r
// whose movies would all be in subfolders.
void AppendWork(const std::string& path, const FolderExpansion& expansion, std::vector<std::string>* work,
                std::vector<UnlistedFolder>* unlisted);

}  // namespace action
