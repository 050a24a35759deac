// The movie's media and the files their samples are read from, as storing a movie needs them:
// whether two names are one file, whether a file the movie reads was replaced under it, and what
// the movie holds once new samples are stored in a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/quicktime/model/movie.h"

namespace qt::engine {

// A chunk of new samples and where it now lies in the file the movie was stored in.
struct ChunkMove {
  MediaRecord* media = nullptr;
  std::size_t chunk = 0;
  std::uint64_t offset = 0;
};

// The media of the movie's tracks, in track order.
std::vector<MediaRecord*> MediaOf(const MovieRecord& movie);
// Supplied samples are in no file a stored description could name, so such a movie is only ever
// written self-contained.
Status RefuseSupplied(const MovieRecord& movie, const char* where);
// Whether the two paths name one file (both exist, same device and inode).
bool SameFile(const std::string& a, const std::string& b);
bool SameInode(const File& a, const File& b);
// A movie reading its samples from a file since replaced under its name (flattened over it, say)
// would describe the old file's offsets as if they were the new file's.
Status CheckDataFilesInPlace(const MovieRecord& movie);
// The file at `path` changed under the movie (grown in place, or new under that name): the movie
// reads it afresh from now on. Other files it has open stay as they are, even one since replaced
// on disk, whose samples the movie still reads through its open descriptor.
void ReopenDataFile(const MovieRecord& movie, const std::string& path);

// After new samples were stored at `path`: their chunks point there, the movie's own-file
// references name that file, and the unsaved bytes are freed.
void CommitStoredSamples(MovieRecord& movie, const std::vector<ChunkMove>& moves, const std::string& path);

}  // namespace qt::engine
