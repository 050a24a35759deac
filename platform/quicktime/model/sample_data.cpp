#include "platform/quicktime/model/sample_data.h"

#include <algorithm>
#include <string>

namespace qt::engine {

Status ReadSampleData(const MediaRecord& media, const SampleInfo& info, std::uint8_t* out, std::size_t n) {
  if (n > info.size) return Fail(Error::badArgument, "sample", "more bytes than the sample has");
  if (info.pending) {
    if (info.offset > media.unsaved.size() || n > media.unsaved.size() - info.offset)
      return Fail(Error::sampleOutsideFile, "sample", "past the unsaved bytes");
    if (n > 0) std::copy_n(media.unsaved.data() + info.offset, n, out);
    return Ok();
  }
  Status why;
  const DataRef* ref = media.dataRefFor(info.descriptionIndex, &why);
  if (!why) return why;
  const MovieRecord* movie = media.track ? media.track->movie : nullptr;
  if (movie == nullptr) return Fail(Error::noSuchMedia, "sample", "media of no movie");
  std::string path;
  if (ref == nullptr || ref->kind == DataRef::Kind::movieFile) {
    path = movie->path;
  } else if (ref->kind == DataRef::Kind::file) {
    path = ref->path;
  } else {
    return Fail(Error::unresolvedDataRef, "dref", FourCCText(ref->stored.type) + " entry");
  }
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
  if (n == 0) return Ok();
  return file->readAt(info.offset, out, n);
}

}  // namespace qt::engine
