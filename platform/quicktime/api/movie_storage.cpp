// The storage calls: data references for file paths, creating, opening, updating and closing movie
// storage, flattening, and the movie atom's bytes. A data reference here is a `url ` reference: a
// handle holding the file's URL ("file:///..."), NUL-ended.
#include "platform/quicktime/storage/flatten.h"
#include "platform/quicktime/storage/movie_storage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/foundation/path.h"
#include "platform/quicktime/api/movies.h"
#include "platform/quicktime/api/movies_error.h"
#include "platform/quicktime/api/sample_references.h"
#include "platform/quicktime/model/movie.h"

namespace qt {

// Turns data references into absolute file paths, hands the file work to the engine's storage and
// flatten steps, and reports each engine status as the movies error. The calls that make a
// reference or a data handler clear their out parameters before anything can fail, so a failed
// call leaves nothing stale there. A handler from creating or opening storage is lent to the add
// and update calls and ends with the close call, which takes ownership of it. Flattening needs no
// handler: it goes straight from a movie to the path its reference names.
void DataHandlerDeleter::operator()(DataHandlerRecord* d) const { delete d; }

namespace {

using engine::Error;
using engine::Fail;

std::string absolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return engine::CanonicalPath(path);
  std::vector<char> cwd(4096);
  // A working directory that is gone, or too long for 4096 bytes with its NUL, makes getcwd fail;
  // the relative path is then canonicalised as it stands.
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return engine::CanonicalPath(path);
  // With /films as the working directory, "a/b.mov" is joined to "/films/a/b.mov" before it is
  // canonicalised.
  return engine::CanonicalPath(ns::StringByAppendingPathComponent(cwd.data(), path));
}

OwnedHandle referenceFor(const std::string& absolute) {
  const std::string url = engine::FileURLFromPath(absolute);
  return NewHandleFromBytes(url.c_str(), url.size() + 1);
}

// The path a data reference names, or the call's failure.
OSErr pathOf(Handle dataRef, OSType dataRefType, const char* where, std::string* path) {
  *path = DataReferencePath(dataRef, dataRefType);
  // An empty path covers a null handle, another reference type, an empty handle and a URL that
  // does not parse, so they all give the same unresolvedDataRef.
  if (path->empty())
    return detail::SetMoviesError(Fail(Error::unresolvedDataRef, where, "the data reference names no file"));
  return noErr;
}

// Runs an engine step; memory running out on the way (a huge movie's tables) becomes a status
// instead of an exception through the call.
template <class F>
engine::Status guarded(const char* where, F&& step) {
  try {
    // A failed status from the step passes through unchanged; only a thrown std::exception, of
    // whatever kind, is turned into noMemory.
    return step();
  } catch (const std::exception&) {
    return Fail(Error::noMemory, where);
  }
}

bool exists(const std::string& path) {
  struct stat st {};
  // A folder counts as existing too, and any stat failure, not just a missing file, reads as
  // absent.
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

OSErr QTNewDataReferenceFromFullPathCFString(const std::string& filePath, long pathStyle, std::uint32_t flags,
                                             OwnedHandle* outDataRef, OSType* outDataRefType) {
  (void)flags;
  const char* where = "QTNewDataReferenceFromFullPathCFString";
  if (outDataRef) outDataRef->reset();
  if (outDataRefType) *outDataRefType = 0;
  if (outDataRef == nullptr)
    return detail::SetMoviesError(Fail(Error::badArgument, where, "no place for the reference"));
  if (pathStyle != kQTNativeDefaultPathStyle && pathStyle != kQTPOSIXPathStyle)
    return detail::SetMoviesError(Fail(Error::badArgument, where, "path style " + std::to_string(pathStyle)));
  // A trailing slash names a folder, and C calls such as stat would stop reading at a NUL, so both
  // are refused before the path is made absolute.
  if (filePath.empty() || filePath.back() == '/' || filePath.find('\0') != std::string::npos)
    return detail::SetMoviesError(Fail(Error::badArgument, where, "not a file path"));
  OwnedHandle h = referenceFor(absolutePath(filePath));
  if (!h) return detail::SetMoviesError(Fail(Error::noMemory, where));
  *outDataRef = std::move(h);
  if (outDataRefType) *outDataRefType = URLDataHandlerSubType;
  return detail::ClearMoviesError();
}

// noErr alone does not promise a reference: for a movie without a path the handle stays null and
// the type 0, so callers must test the handle.
OSErr GetMovieDefaultDataRef(Movie m, OwnedHandle* outDataRef, OSType* outDataRefType) {
  if (outDataRef) outDataRef->reset();
  if (outDataRefType) *outDataRefType = 0;
  if (m == nullptr || outDataRef == nullptr)
    return detail::SetMoviesError(Fail(Error::badArgument, "GetMovieDefaultDataRef"));
  if (m->path.empty()) return detail::ClearMoviesError();  // a movie never stored has none
  OwnedHandle h = referenceFor(absolutePath(m->path));
  if (!h) return detail::SetMoviesError(Fail(Error::noMemory, "GetMovieDefaultDataRef"));
  *outDataRef = std::move(h);
  if (outDataRefType) *outDataRefType = URLDataHandlerSubType;
  return detail::ClearMoviesError();
}

std::string DataReferencePath(Handle dataRef, OSType dataRefType) {
  if (dataRef == nullptr || dataRefType != URLDataHandlerSubType || dataRef->empty()) return {};
  const auto* p = reinterpret_cast<const char*>(dataRef->data());
  // The length is bounded by the handle's size, so a handle without a NUL is read to its end and
  // no further; bytes after a NUL are ignored.
  const std::string text(p, strnlen(p, dataRef->size()));
  std::string path;
  if (engine::PathFromFileURL(text, &path)) return path;
  return {};
}

OSErr CreateMovieStorage(Handle dataRef, OSType dataRefType, OSType creator, ScriptCode scriptTag,
                         long createMovieFileFlags, DataHandler* outDataHandler, OwnedMovie* newMovie) {
  (void)scriptTag;  // text in a movie file carries no script here
  const char* where = "CreateMovieStorage";
  if (outDataHandler) outDataHandler->reset();
  if (newMovie) newMovie->reset();
  if (outDataHandler == nullptr)
    return detail::SetMoviesError(Fail(Error::badArgument, where, "no data handler place"));
  std::string path;
  if (OSErr e = pathOf(dataRef, dataRefType, where, &path); e != noErr) return e;
  const bool deleteExisting = (createMovieFileFlags & createMovieFileDeleteCurFile) != 0;
  // Checked before the engine is called so that the caller gets dupFNErr with the path in its
  // text. With the delete flag set, an existing file is left for CreateStorage to deal with.
  if (!deleteExisting && exists(path)) {
    detail::SetMoviesError(dupFNErr, path + ": the file exists");
    return dupFNErr;
  }
  // The record stays in this local owner until the end, so each early return below frees it.
  auto dh = std::make_unique<DataHandlerRecord>();
  if (engine::Status s = engine::CreateStorage(path, deleteExisting, creator, dh.get()); !s)
    return detail::SetMoviesError(s);
  if (newMovie) {
    OwnedMovie movie = NewMovie(0);
    if (!movie) return detail::SetMoviesError(Fail(Error::noMemory, where));
    // The path is what lets GetMovieDefaultDataRef name the new file for this movie.
    movie->path = path;
    *newMovie = std::move(movie);
  }
  outDataHandler->reset(dh.release());
  return detail::ClearMoviesError();
}

OSErr OpenMovieStorage(Handle dataRef, OSType dataRefType, long flags, DataHandler* outDataHandler) {
  const char* where = "OpenMovieStorage";
  if (outDataHandler) outDataHandler->reset();
  if (outDataHandler == nullptr)
    return detail::SetMoviesError(Fail(Error::badArgument, where, "no data handler place"));
  std::string path;
  if (OSErr e = pathOf(dataRef, dataRefType, where, &path); e != noErr) return e;
  auto dh = std::make_unique<DataHandlerRecord>();
  // Write access is the only thing read from the flags; other bits have no effect here.
  if (engine::Status s = engine::OpenStorage(path, (flags & kDataHCanWrite) != 0, dh.get()); !s)
    return detail::SetMoviesError(s);
  outDataHandler->reset(dh.release());
  return detail::ClearMoviesError();
}

// The handler is taken by reference, so it stays with the caller, whether or not the step
// succeeds, and still has to be closed.
OSErr AddMovieToStorage(Movie m, DataHandler& dh) {
  if (m == nullptr || !dh) return detail::SetMoviesError(Fail(Error::badArgument, "AddMovieToStorage"));
  return detail::SetMoviesError(guarded("AddMovieToStorage", [&] { return engine::AddMovie(*m, *dh); }));
}

OSErr UpdateMovieInStorage(Movie m, DataHandler& dh) {
  if (m == nullptr || !dh) return detail::SetMoviesError(Fail(Error::badArgument, "UpdateMovieInStorage"));
  return detail::SetMoviesError(guarded("UpdateMovieInStorage", [&] { return engine::UpdateMovie(*m, *dh); }));
}

// The handler is taken by value, so its record is destroyed on return even when CloseStorage
// fails; the close cannot be tried again with it.
OSErr CloseMovieStorage(DataHandler dh) {
  if (!dh) return detail::SetMoviesError(Fail(Error::badArgument, "CloseMovieStorage"));
  return detail::SetMoviesError(guarded("CloseMovieStorage", [&] { return engine::CloseStorage(*dh); }));
}

OwnedMovie FlattenMovieDataToDataRef(Movie m, long movieFlattenFlags, Handle dataRef, OSType dataRefType,
                                     OSType creator, ScriptCode scriptTag, long createMovieFileFlags) {
  (void)scriptTag;
  const char* where = "FlattenMovieDataToDataRef";
  if (m == nullptr) {
    detail::SetMoviesError(Fail(Error::badArgument, where, "no movie"));
    return nullptr;
  }
  std::string path;
  if (pathOf(dataRef, dataRefType, where, &path) != noErr) return nullptr;
  const bool deleteExisting = (createMovieFileFlags & createMovieFileDeleteCurFile) != 0;
  if (!deleteExisting && exists(path)) {
    detail::SetMoviesError(dupFNErr, path + ": the file exists");
    return nullptr;
  }
  const bool moovFirst = (movieFlattenFlags & flattenForceMovieResourceBeforeMovieData) != 0;
  // The guard matters here because flattening handles the whole movie's tables; on failure the
  // caller gets a null movie and the reason in the movies error.
  if (engine::Status s =
          guarded(where, [&] { return engine::FlattenMovie(*m, path, moovFirst, deleteExisting, creator); });
      !s) {
    detail::SetMoviesError(s);
    return nullptr;
  }
  OwnedMovie flat;
  // The result is read back from the written file, so it is a separate movie from m. If the
  // reading fails, the call returns null, and nothing here removes the file.
  if (NewMovieFromFilePath(path, &flat) != noErr) return nullptr;  // its status stays the call's
  detail::ClearMoviesError();
  return flat;
}

OSErr FlattenMovieWithSuppliedData(Movie m, SampleDataSupplier& supplier, long movieFlattenFlags, Handle dataRef,
                                   OSType dataRefType, OSType creator, long createMovieFileFlags) {
  const char* where = "FlattenMovieWithSuppliedData";
  if (m == nullptr) return detail::SetMoviesError(Fail(Error::badArgument, where, "no movie"));
  std::string path;
  if (OSErr e = pathOf(dataRef, dataRefType, where, &path); e != noErr) return e;
  const bool deleteExisting = (createMovieFileFlags & createMovieFileDeleteCurFile) != 0;
  if (!deleteExisting && exists(path)) return detail::SetMoviesError(dupFNErr, path + ": the file exists");
  // The supplier's own status (a cancel, say) is the call's result, not the engine's view of it.
  OSErr supplierStatus = noErr;
  std::string supplierText;
  // The engine calls this for each piece it wants. It captures locals by reference, so it must not
  // outlive this call.
  const engine::SuppliedDataLocator locate = [&](std::uint64_t offset, std::uint64_t wanted,
                                                 engine::SuppliedPiece* piece) {
    SuppliedDataPlace place;
    supplierStatus = supplier.locateSuppliedData(offset, wanted, &place);
    if (supplierStatus != noErr) {
      // The text is copied at once, since later calls may replace the current error text before
      // the engine returns.
      supplierText = GetMoviesErrorText();
      // This status only makes the engine stop; its badArgument is not what the caller sees.
      return Fail(Error::badArgument, where, "the supplier stopped at " + std::to_string(offset));
    }
    *piece = {std::move(place.path), place.offset, place.size};
    return engine::Ok();
  };
  const bool moovFirst = (movieFlattenFlags & flattenForceMovieResourceBeforeMovieData) != 0;
  const engine::Status s =
      guarded(where, [&] { return engine::FlattenMovie(*m, path, moovFirst, deleteExisting, creator, locate); });
  // Tested before the engine's status: a supplier that cancels with -128 gives the caller -128 and
  // its own text, not badArgument.
  if (supplierStatus != noErr) return detail::SetMoviesError(supplierStatus, supplierText);
  return detail::SetMoviesError(s);
}

OSErr PutMovieIntoHandle(Movie m, Handle h) {
  if (m == nullptr || h == nullptr) return detail::SetMoviesError(Fail(Error::badArgument, "PutMovieIntoHandle"));
  std::vector<std::uint8_t> bytes;
  if (engine::Status s = guarded("PutMovieIntoHandle",
                                 [&] {
                                   // The atom is built in a separate buffer first, so running out
                                   // of memory here leaves the handle's old contents untouched.
                                   bytes = engine::MovieAtomBytes(*m);
                                   return engine::Ok();
                                 });
      !s)
    return detail::SetMoviesError(s);
  // The handle takes exactly the atom's size, whether it was larger or smaller before.
  if (OSErr e = h->resize(bytes.size()); e != noErr) {
    detail::SetMoviesError(e, "PutMovieIntoHandle: the handle cannot hold the movie atom");
    return e;
  }
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(h->data(), bytes.data(), bytes.size());
  return detail::ClearMoviesError();
}

}  // namespace qt
