// Storing movies in files: new storage written whole (ns::WholeFileWriter: a temporary file renamed
// into place when closed), movies written back into their own file without moving any media data,
// and flattened self-contained copies, written whole too. Samples added in memory (a media's unsaved bytes) are written out as an
// mdat of the file the movie is stored in.
//
// Creator codes: a movie file on Linux has no field for one, so it is recorded as the extended
// attribute "user.mov2dpx.creator" (the four characters) where the file system keeps user
// attributes; where it does not, the file is written without it and no error is reported.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/whole_file_writer.h"
#include "platform/quicktime/core/types.h"
#include "platform/quicktime/io/file.h"
#include "platform/quicktime/storage/supplied_data.h"

namespace qt {

namespace engine {
// A chunk of new samples and where it now lies in the file the movie was stored in.
struct ChunkMove {
  MediaRecord* media = nullptr;
  std::size_t chunk = 0;
  std::uint64_t offset = 0;
};
}  // namespace engine

// Open movie storage: a file being made (CreateMovieStorage) or an existing one (OpenMovieStorage).
struct DataHandlerRecord {
  std::string path;           // the storage's file, under its own name
  engine::File file;          // existing storage
  ns::WholeFileWriter added;  // new storage: put under path when closed, removed when abandoned
  bool created = false;       // new storage
  bool canRead = false;
  bool canWrite = false;
  bool finished = false;
  OSType creator = 0;
  // A movie added to new storage: its new samples move into the file once it has its name.
  Movie addedMovie = nullptr;
  std::vector<engine::ChunkMove> moves;

  DataHandlerRecord() = default;
  DataHandlerRecord(const DataHandlerRecord&) = delete;
  DataHandlerRecord& operator=(const DataHandlerRecord&) = delete;
};

namespace engine {

inline constexpr char kCreatorAttribute[] = "user.mov2dpx.creator";

// Records the creator code on an open file where the file system allows it; never fails.
void SetCreatorAttribute(int fd, OSType creator);
// The creator recorded on a file, 0 when there is none (or no attribute support).
OSType GetCreatorAttribute(const std::string& path);

Status CreateStorage(const std::string& path, bool deleteExisting, OSType creator, DataHandlerRecord* dh);
Status OpenStorage(const std::string& path, bool forWriting, DataHandlerRecord* dh);
// The movie's description (and its new samples) into new storage; its other samples stay where
// they are, reached through data references.
Status AddMovie(MovieRecord& movie, DataHandlerRecord& dh);
// The movie written back into existing storage: new samples appended as an mdat, the new movie
// atom in place of the old one where it fits (the rest a free atom), otherwise appended and the old
// one turned into a free atom. Nothing else in the file moves or shrinks.
Status UpdateMovie(MovieRecord& movie, DataHandlerRecord& dh);
// Finishes the storage: new storage gets its name (and creator) and the added movie's new samples
// are from then on read from it.
Status CloseStorage(DataHandlerRecord& dh);

// A self-contained copy of the movie at `path`: every sample copied, every data reference a
// self-reference, co64 wherever an offset passes 4 GiB. Supplied samples are copied from where
// `supplied` says they are.
Status FlattenMovie(const MovieRecord& movie, const std::string& path, bool moovFirst, bool deleteExisting,
                    OSType creator, const SuppliedDataLocator& supplied = {});

// The movie atom as the movie now stands (new samples at their places in memory), for measuring.
std::vector<std::uint8_t> MovieAtomBytes(const MovieRecord& movie);

// After new samples were stored at `path`: their chunks point there, the movie's own-file
// references name that file, and the unsaved bytes are freed.
void CommitStoredSamples(MovieRecord& movie, const std::vector<ChunkMove>& moves, const std::string& path);

}  // namespace engine
}  // namespace qt
