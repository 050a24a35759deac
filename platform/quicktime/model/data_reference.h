// Data references: where a media's samples live. Stored as dref entries; resolved once to a file
// path. A self-reference means the file the movie description is in; a `url ` entry holds a file
// URL or a path, taken relative to the movie's folder; an `alis` entry holds a Mac alias record,
// whose POSIX path field is used. Our writer stores references to other files as alias records
// (the absolute path, and the levels up and down for readers that resolve them from the movie).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/quicktime/atoms/data_reference_atom.h"

namespace qt::engine {

struct DataRef {
  enum class Kind {
    movieFile,   // the file the movie is stored in (new media before their first save, self entries)
    file,        // a resolved file path
    unresolved,  // kept as read; its samples cannot be read
    supplied,    // in files the caller names while the movie is flattened (offsets are the caller's)
  };
  Kind kind = Kind::movieFile;
  std::string path;                 // Kind::file: absolute path
  DataReferenceAtom::Entry stored;  // the entry as read (written back for unresolved ones)
};

// Resolves a stored entry of a movie read from moviePath.
DataRef ResolveDataRef(const DataReferenceAtom::Entry& entry, const std::string& moviePath);
// The entry to store for a reference, in a movie file written at targetPath.
DataReferenceAtom::Entry StoreDataRef(const DataRef& ref, const std::string& targetPath);
// An absolute, normalised form of a path (symbolic links resolved where the file exists).
std::string CanonicalPath(const std::string& path);
// "file:///a%20b.mov" <-> "/a b.mov".
std::string FileURLFromPath(const std::string& absolutePath);
bool PathFromFileURL(const std::string& url, std::string* path);

}  // namespace qt::engine
