// Samples whose bytes lie in files that only the caller knows (a media whose data reference is
// of kind supplied): their chunk offsets count in the caller's own space, and when the movie is
// flattened the caller says, range by range, which file holds them and where. Each range is then
// copied from its file into the movie file once, in the kernel where it can be.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/foundation/whole_file_writer.h"
#include "platform/quicktime/core/error.h"
#include "platform/quicktime/io/file.h"

namespace qt::engine {

// Where supplied bytes lie: `size` bytes at `offset` of the file at `path`.
struct SuppliedPiece {
  std::string path;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// For the supplied bytes from `offset` on, of which `wanted` are needed: the file holding the
// first of them and how many follow there (1 to wanted). A failure ends the write.
using SuppliedDataLocator = std::function<Status(std::uint64_t offset, std::uint64_t wanted, SuppliedPiece* piece)>;

// Appends `bytes` supplied bytes from `offset` on to `out`, piece by piece, each file checked to
// hold its piece before a byte is copied.
Status CopySuppliedData(const SuppliedDataLocator& locate, std::uint64_t offset, std::uint64_t bytes,
                        ns::WholeFileWriter& out);

}  // namespace qt::engine
