/*
 * Fills a stretch of the caller's own offset space by asking the locator for the next piece,
 * checking it and appending it, until no bytes are left.
 */
#include "platform/quicktime/storage/supplied_data.h"

#include "platform/quicktime/storage/whole_file.h"

namespace qt::engine {

Status CopySuppliedData(const SuppliedDataLocator& locate, std::uint64_t offset, std::uint64_t bytes,
                        ns::WholeFileWriter& out) {
  if (!locate) return Fail(Error::badArgument, "supplied samples", "nobody supplies their bytes");
  while (bytes > 0) {
    SuppliedPiece piece;
    if (Status s = locate(offset, bytes, &piece); !s) return s;
    // An empty piece would make the loop run for ever, and one larger than wanted would wrap the
    // unsigned `bytes` around.
    if (piece.size == 0 || piece.size > bytes)
      return Fail(Error::badArgument, "supplied samples",
                  std::to_string(piece.size) + " bytes given for " + std::to_string(bytes) + " wanted at " +
                      std::to_string(offset));
    File in;
    if (Status s = File::open(piece.path, File::Mode::read, &in); !s) return s;
    std::uint64_t size = 0;
    if (Status s = in.size(&size); !s) return s;
    // Compared by subtraction because offset + size could wrap: 20 bytes at 90 of a 100-byte file
    // fail as 20 > 10.
    if (piece.offset > size || piece.size > size - piece.offset)
      return Fail(Error::sampleOutsideFile, piece.path,
                  "bytes " + std::to_string(piece.offset) + "+" + std::to_string(piece.size) + " of a file of " +
                      std::to_string(size));
    if (Status s = AppendCopy(out, in, piece.offset, piece.size); !s) return s;
    offset += piece.size;
    bytes -= piece.size;
  }
  return Ok();
}

}  // namespace qt::engine
