// Storing movies in files: new storage written under a temporary name and renamed into place when
// closed, movies written back into their own file without moving any media data, and flattened
// self-contained copies. Samples added in memory (a media's unsaved bytes) are written out as an
// mdat of the file the movie is stored in.
//
// Creator codes: a movie file on Linux has no field for one, so it is recorded as the extended
// attribute "user.mov2dpx.creator" (the four characters) where the file system keeps user
// attributes; where it does not, the file is written without it and no error is reported.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
  std::string path;       // the storage's file, under its own name
  std::string writePath;  // the file being written: for new storage a temporary name beside path
  engine::File file;
  bool created = false;  // made new: renamed onto path when closed, removed when abandoned
  bool canRead = false;
  bool canWrite = false;
  bool finished = false;
  OSType creator = 0;
  std::uint64_t end = 0;  // new storage: bytes written so far
  // A movie added to new storage: its new samples move into the file once it has its name.
  Movie addedMovie = nullptr;
  std::vector<engine::ChunkMove> moves;

  DataHandlerRecord() = default;
  DataHandlerRecord(const DataHandlerRecord&) = delete;
  DataHandlerRecord& operator=(const DataHandlerRecord&) = delete;
  ~DataHandlerRecord();  // new storage never closed: its temporary file is removed
};

namespace engine {

inline constexpr char kCreatorAttribute[] = "user.mov2dpx.creator";

// Records the creator code on an open file where the file system allows it; never fails.
void SetCreatorAttribute(const File& file, OSType creator);
// The creator recorded on a file, 0 when there is none (or no attribute support).
OSType GetCreatorAttribute(const std::string& path);

// Creates a file beside `path` (same folder) to be renamed onto it: written whole or not at all.
Status CreateBeside(const std::string& path, File* out);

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
