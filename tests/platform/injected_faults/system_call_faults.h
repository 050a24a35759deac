// System calls that take less than asked or fail, on demand, for the files of one folder: this test
// program defines pwrite, pwritev and close itself, so the product code linked into it calls these
// first; they pass every call on to the C library's own unless a fault is armed.
#pragma once

#include <cstddef>
#include <string>

namespace faults {

struct Armed {
  std::string folder;              // only descriptors of files in this folder are touched
  std::size_t mostPerWrite = 0;    // > 0: a write takes at most this many bytes (a short write)
  int failCloses = 0;              // this many closes fail with EIO (the descriptor is released)
};

// Arms the faults for the life of the object.
class Scope {
 public:
  explicit Scope(Armed armed);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

// Writes and closes that the faults changed since the scope began.
std::size_t ShortWrites();
int FailedCloses();

}  // namespace faults
