/*
 * Collects the name and sum of each file a run writes, then streams the manifest at the path given
 * to begin() and counts the files it no longer describes. begin() must come first, since wrote()
 * drops everything when it found nothing there.
 */
#include "translator/earlier_manifest.h"

#include <sys/stat.h>

#include <unordered_set>

#include "platform/digest/checksum_file.h"

namespace translator {

void EarlierManifest::begin(const std::string& path) {
  path_ = path;
  written_.clear();
  struct stat st {};
  // lstat does not follow a symbolic link, so even a dangling one counts as existing.
  exists_ = ::lstat(path.c_str(), &st) == 0;
}

void EarlierManifest::wrote(const std::string& name, const std::string& hex) {
  if (exists_) written_[name] = hex;
}

EarlierManifest::Verdict EarlierManifest::check() const {
  Verdict v;
  // A name listed twice with two sums fails `md5sum -c` whatever the file holds: not held.
  std::unordered_set<std::string> held, differs;
  std::size_t otherLines = 0;
  v.read = digest::ReadChecksumFile(
      path_,
      [&](digest::ChecksumEntry&& entry) {
        const auto it = written_.find(entry.name);
        // Lines for files this run did not write have no bearing on the verdict.
        if (it == written_.end()) return;
        (it->second == entry.hex ? held : differs).insert(entry.name);
      },
      &otherLines, &v.problem);
  if (!v.read) return v;
  for (const auto& [name, hex] : written_) {
    if (!held.contains(name) || differs.contains(name)) ++v.replaced;
  }
  return v;
}

}  // namespace translator
