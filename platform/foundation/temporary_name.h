// Names to write a file under before it is renamed onto its final path: hidden, in the same folder
// (so that the rename replaces the file in one step), and within the file system's 255-byte limit
// on a name wherever the final name is.
#pragma once

#include <string>

namespace ns {

class TemporaryNamesBeside {
 public:
  explicit TemporaryNamesBeside(const std::string& path);

  // A fresh candidate on every call: "<folder>/.<name>.<48 random bits in hex>.tmp", the name cut to
  // 200 bytes. The caller creates it exclusively and asks again when it is taken. The bits come from
  // a generator of the calling thread's own, seeded once per thread: a writer (a worker writing
  // frame after frame) pays for no seed per file and shares no state with the others.
  std::string next();

 private:
  std::string prefix_;  // "<folder>/.<name>."
};

}  // namespace ns
