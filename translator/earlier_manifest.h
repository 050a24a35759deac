// The manifest an earlier run left under STEM.ALGO, held against the files this run rewrites. A
// run that ends whole replaces it; one that ends incomplete leaves it only while its lines still
// hold: every file this run wrote has its line there, with the sum the file has now. Otherwise the
// folder no longer is what it lists, and `md5sum -c` would pass or fail the wrong files.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

namespace translator {

class EarlierManifest {
 public:
  // Looks whether path holds a file; nothing is read yet. Forgets an earlier sequence's files.
  void begin(const std::string& path);
  bool exists() const { return exists_; }
  // A file of this run, whole under its name (kept only when there is an earlier manifest).
  void wrote(const std::string& name, const std::string& hex);

  struct Verdict {
    bool read = false;         // false: it could not be read (problem says why)
    std::size_t replaced = 0;  // files of this run whose line is missing there or has another sum
    std::string problem;
  };
  // Reads the earlier manifest, streaming, and holds this run's files against it.
  Verdict check() const;

 private:
  std::string path_;
  bool exists_ = false;
  std::unordered_map<std::string, std::string> written_;  // name -> sum, this run's files
};

}  // namespace translator
