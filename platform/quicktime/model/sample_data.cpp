/*
 * Resolves a sample's table entry to either a pointer into memory or an open file with an offset,
 * then copies bytes from there. The source carries no size, so the reader must ask for no more
 * than the located sample's. Both pointers are borrowed: growing the unsaved bytes or forgetting
 * the movie's data files leaves them dangling.
 */
#include "platform/quicktime/model/sample_data.h"

#include <algorithm>
#include <string>

namespace qt::engine {

Status LocateSampleData(const MediaRecord& media, const SampleInfo& info, SampleSource* out) {
  *out = SampleSource{};
  if (info.pending) {
    // Subtracting only after the offset test keeps the unsigned arithmetic from wrapping: with 100
    // bytes, offset 90 and size 20 fail as 20 > 10.
    if (info.offset > media.unsaved.size() || info.size > media.unsaved.size() - info.offset)
      return Fail(Error::sampleOutsideFile, "sample", "past the unsaved bytes");
    out->memory = media.unsaved.data() + info.offset;
    return Ok();
  }
  Status why;
  const DataRef* ref = media.dataRefFor(info.descriptionIndex, &why);
  // A null reference with an ok status is no error: the media has no data references, and the
  // movie's own path serves below.
  if (!why) return why;
  const MovieRecord* movie = media.track ? media.track->movie : nullptr;
  if (movie == nullptr) return Fail(Error::noSuchMedia, "sample", "media of no movie");
  if (ref != nullptr && ref->kind != DataRef::Kind::movieFile && ref->kind != DataRef::Kind::file)
    return Fail(Error::unresolvedDataRef, "dref", FourCCText(ref->stored.type) + " entry");
  const std::string& path = ref == nullptr || ref->kind == DataRef::Kind::movieFile ? movie->path : ref->path;
  if (path.empty()) return Fail(Error::unresolvedDataRef, "sample", "the movie is in no file");
  const File* file = nullptr;
  std::uint64_t fileSize = 0;
  if (Status s = movie->dataFile(path, &file, &fileSize); !s) {
    if (s.code == Error::fileNotFound) return Fail(Error::unresolvedDataRef, "dref", path);
    return s;
  }
  if (info.offset > fileSize || info.size > fileSize - info.offset)
    return Fail(Error::sampleOutsideFile, "sample",
                "bytes " + std::to_string(info.offset) + "+" + std::to_string(info.size) + " of a file of " +
                    std::to_string(fileSize));
  out->file = file;
  out->offset = info.offset;
  return Ok();
}

Status ReadSampleData(const SampleSource& source, std::uint8_t* out, std::size_t n) {
  // Comes first, so an empty read succeeds even on a source never located.
  if (n == 0) return Ok();
  if (source.memory) {
    std::copy_n(source.memory, n, out);
    return Ok();
  }
  if (!source.file) return Fail(Error::badArgument, "sample", "not located");
  return source.file->readAt(source.offset, out, n);
}

}  // namespace qt::engine
