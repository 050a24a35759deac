// The record methods of the movie model: durations, the edits in force, data references of a
// description, and the movie's open data files.
#include "platform/quicktime/model/movie.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/quicktime/io/byte_reader.h"

namespace qt {

namespace {
// Header durations are 64-bit unsigned in the file; the model's times stay below 2^62.
std::int64_t headerDuration(std::uint64_t d) {
  return static_cast<std::int64_t>(std::min<std::uint64_t>(d, std::uint64_t{1} << 62));
}
}  // namespace

std::int64_t MediaRecord::duration() const { return std::max(samples.totalDuration(), headerDuration(mdhd.duration)); }

const engine::DataRef* MediaRecord::dataRefFor(std::uint32_t descriptionIndex, engine::Status* why) const {
  engine::Status ok;
  if (descriptionIndex == 0 || descriptionIndex > descriptions.size()) {
    if (why)
      *why = engine::Fail(engine::Error::badDescriptionIndex, "dref",
                          std::to_string(descriptionIndex) + " of " + std::to_string(descriptions.size()));
    return nullptr;
  }
  const auto& d = descriptions[descriptionIndex - 1];
  if (d.size() < 16) {
    if (why) *why = engine::Fail(engine::Error::descriptionTooSmall, "stsd", std::to_string(d.size()) + " bytes");
    return nullptr;
  }
  const std::uint16_t refIndex = engine::LoadBE16(d.data() + 14);
  // A media without data references of its own keeps its samples where the movie is stored.
  if (dataRefs.empty()) {
    if (why) *why = ok;
    return nullptr;
  }
  if (refIndex == 0 || refIndex > dataRefs.size()) {
    if (why)
      *why = engine::Fail(engine::Error::badDataRefIndex, "dref",
                          std::to_string(refIndex) + " of " + std::to_string(dataRefs.size()));
    return nullptr;
  }
  if (why) *why = ok;
  return &dataRefs[refIndex - 1];
}

std::vector<engine::Edit> TrackRecord::effectiveEdits() const {
  if (explicitEdits) return edits.edits();
  std::vector<engine::Edit> whole;
  if (!media || !movie) return whole;
  // The whole media as it is shown: B-frames' composition offsets show the last samples after
  // the decode times end.
  const std::int64_t mediaDuration = std::max(media->duration(), media->samples.displayEnd());
  if (mediaDuration <= 0) return whole;
  engine::Edit e;
  e.trackStart = 0;
  e.duration = static_cast<std::uint64_t>(engine::RescaleUp(mediaDuration, media->timeScale(), movie->timeScale()));
  e.mediaTime = 0;
  e.rate = 0x10000;
  whole.push_back(e);
  return whole;
}

std::int64_t TrackRecord::duration() const {
  if (explicitEdits) return static_cast<std::int64_t>(edits.duration());
  const auto e = effectiveEdits();
  return e.empty() ? 0 : e.back().trackEnd();
}

std::int64_t MovieRecord::duration() const {
  std::int64_t d = 0;
  for (const auto& t : tracks) d = std::max(d, t->duration());
  return std::max(d, headerDuration(mvhd.duration));
}

TrackRecord* MovieRecord::trackByID(std::uint32_t id) const {
  if (id == 0) return nullptr;
  for (const auto& t : tracks)
    if (t->tkhd.trackID == id) return t.get();
  return nullptr;
}

engine::Status MovieRecord::dataFile(const std::string& path, const engine::File** file, std::uint64_t* size) const {
  if (path.empty()) return engine::Fail(engine::Error::unresolvedDataRef, "data file", "no file");
  auto it = dataFiles_.find(path);
  if (it == dataFiles_.end()) {
    // The path comes from the movie file: only a regular file may be opened for its samples. A
    // FIFO would block the open forever, a device has no size to bound the reads.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return engine::Fail(engine::Error::unresolvedDataRef, "data file", path + " is not a regular file");
    OpenFile f;
    if (engine::Status s = engine::File::open(path, engine::File::Mode::read, &f.file); !s) return s;
    if (engine::Status s = f.file.size(&f.size); !s) return s;
    it = dataFiles_.emplace(path, std::move(f)).first;
  }
  *file = &it->second.file;
  if (size) *size = it->second.size;
  return engine::Ok();
}

void MovieRecord::keepDataFile(const std::string& path, engine::File&& file, std::uint64_t size) const {
  OpenFile f;
  f.file = std::move(file);
  f.size = size;
  dataFiles_[path] = std::move(f);
}

}  // namespace qt
