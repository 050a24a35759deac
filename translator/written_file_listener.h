// Told of each DPX file the moment it is whole under its final name, in frame order, so that a host
// can hand the path on at once: the next step of a pipeline starts, and a list printed this way
// survives a kill. Beside the progress callback, which counts frames and answers whether to stop.
#pragma once

#include <string>

class WrittenFileListener {
 public:
  virtual ~WrittenFileListener() = default;
  // A file is whole at path. In a dry run: a file would be written at path.
  virtual void fileIsWhole(const std::string& path) = 0;
};
