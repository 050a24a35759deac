/*
 * Writes a movie and its samples into one new file: ftyp, optional free padding and mdat, with the
 * moov either straight after ftyp or at the very end. Sizes and chunk offsets are all settled
 * before the output is opened, and the appends must follow that same order because the moov
 * already holds the offsets.
 */
#include "platform/quicktime/storage/flatten.h"

#include <sys/stat.h>

#include "platform/quicktime/storage/chunk_layout.h"
#include "platform/quicktime/storage/creator_attribute.h"
#include "platform/quicktime/storage/whole_file.h"

namespace qt::engine {
namespace {
constexpr OSType kMdat = FOUR_CHAR_CODE("mdat");
constexpr OSType kFree = FOUR_CHAR_CODE("free");
}  // namespace

Status FlattenMovie(const MovieRecord& movie, const std::string& path, bool moovFirst, bool deleteExisting,
                    OSType creator, const SuppliedDataLocator& supplied) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Fail(Error::fileNotWritable, path, "a folder");
    if (!deleteExisting) return Fail(Error::badArgument, path, "the file exists");
  }
  // Every source is found before anything is written, so a movie whose samples cannot be read
  // leaves no file behind.
  std::vector<ChunkSource> chunks;
  if (Status s = GatherChunks(movie, false, &chunks); !s) return s;
  Interleave(chunks);
  std::uint64_t total = 0;
  for (const auto& c : chunks) total += c.bytes;
  const std::uint64_t mdatHeader = HeaderSizeFor(total);

  ByteWriter ftyp;
  WriteAtom(ftyp, FileTypeAtom{});
  PlacementMap map;
  std::vector<std::uint8_t> moov;
  const Run run = LargestRun(chunks);
  std::uint64_t pad = 0;
  if (moovFirst) {
    if (Status s = MovieAtomBefore(movie, chunks, ftyp.size(), mdatHeader, run, path, map, &moov, &pad); !s) return s;
  } else {
    pad = AlignmentPad(run, ftyp.size() + mdatHeader);
    // Offsets count from the first byte after the mdat header: with a 32-byte ftyp, no padding and
    // an 8-byte header, the first chunk lies at 40.
    LayOut(chunks, ftyp.size() + pad + mdatHeader, map);
    moov = SerializeMovieAtom(MovieToAtoms(movie, PlacementOf(map, path, true)));
  }

  ns::WholeFileWriter out;
  if (Status s = OpenWholeFile(out, path); !s) return s;
  if (Status s = Append(out, ftyp.bytes()); !s) return s;
  if (moovFirst) {
    if (Status s = Append(out, moov); !s) return s;
  }
  if (pad > 0) {
    // The pad counts the free atom's own header, so it must be 0 or at least 8. A pad of 4096
    // gives a payload of 4088, and the resize fills the zeros after the header.
    std::vector<std::uint8_t> gap = AtomHeaderBytes(kFree, pad - 8);
    gap.resize(static_cast<std::size_t>(pad), 0);
    if (Status s = Append(out, gap); !s) return s;
  }
  if (Status s = Append(out, AtomHeaderBytes(kMdat, total)); !s) return s;
  if (Status s = WriteChunks(out, chunks, supplied); !s) return s;
  if (!moovFirst) {
    if (Status s = Append(out, moov); !s) return s;
  }
  return CommitWithCreator(out, creator);
}

std::vector<std::uint8_t> MovieAtomBytes(const MovieRecord& movie) {
  // With an empty map each chunk falls back on the offset it has now.
  const PlacementMap map;
  return SerializeMovieAtom(MovieToAtoms(movie, PlacementOf(map, movie.path, false)));
}

}  // namespace qt::engine
