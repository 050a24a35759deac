// Movie storage, as the storage calls (CreateMovieStorage, OpenMovieStorage, ...) hold it open:
// new storage written whole (a temporary file put under its name when closed), or an existing
// movie file that the movie is written back into without moving any media data
// (movie_update.cpp). Samples added in memory (a media's unsaved bytes) are written out as an mdat
// of the file the movie is stored in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/whole_file_writer.h"
#include "platform/quicktime/core/types.h"
#include "platform/quicktime/io/file.h"
#include "platform/quicktime/storage/data_files.h"

namespace qt {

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

}  // namespace engine
}  // namespace qt
