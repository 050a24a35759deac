// The movie model: a movie, its tracks, their media and media handlers, built once from the atom
// tree and written back into one when the movie is stored. These are the records behind the opaque
// Movie, Track, Media and MediaHandler values of the C-style calls.
//
// New samples (AddMediaSample) live in their media's `unsaved` bytes, in memory, until the movie is
// stored: AddMovieToStorage and UpdateMovieInStorage append them to the file the movie is stored in
// (as a new mdat) and point the media at them there; FlattenMovieDataToDataRef copies them with
// every other sample.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/quicktime/atoms/container_atoms.h"
#include "platform/quicktime/core/types.h"
#include "platform/quicktime/io/file.h"
#include "platform/quicktime/model/data_reference.h"
#include "platform/quicktime/model/edit_list.h"
#include "platform/quicktime/model/sample_table.h"

namespace qt {

struct MediaHandlerRecord {
  MediaRecord* media = nullptr;
  long timecodeFlags = tcdfShowTimeCode;  // display flags of a timecode media
  // The timecode sample read last, where it was and what it held, so that the many frames one
  // sample spans do not each read it from the file again.
  struct TimecodeSample {
    std::uint64_t sample = 0;
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t descriptionIndex = 0;
    bool pending = false;
    std::int32_t firstFrame = 0;
    TimeCodeDef def{};
  };
  std::optional<TimecodeSample> lastTimecodeSample;
};

struct MediaRecord {
  TrackRecord* track = nullptr;
  engine::MediaHeaderAtom mdhd;
  engine::HandlerAtom hdlr;
  // What this engine does not model, kept for writing back: the media information header, the data
  // handler hdlr, and unknown children of mdia, minf, dinf and stbl (their typed slots are empty).
  engine::MediaInfoAtom minfRest;
  std::vector<engine::RawAtom> mdiaOthers;
  std::vector<engine::RawAtom> dinfOthers;
  std::vector<engine::RawAtom> stblOthers;
  std::vector<std::vector<std::uint8_t>> descriptions;  // stored form (big-endian)
  engine::SampleTable samples;
  std::vector<engine::DataRef> dataRefs;  // dref entries, 1-based in descriptions
  std::vector<std::uint8_t> unsaved;      // bytes of samples added since the last store
  bool editing = false;
  MediaHandlerRecord handler;

  OSType mediaType() const { return hdlr.componentSubtype; }
  TimeScale timeScale() const { return static_cast<TimeScale>(mdhd.timeScale); }
  std::int64_t duration() const;  // media time: the samples' total, or mdhd's when larger
  // The data reference of a description (1-based index), or null when it has none.
  const engine::DataRef* dataRefFor(std::uint32_t descriptionIndex, engine::Status* why) const;
};

struct TrackRecord {
  MovieRecord* movie = nullptr;
  engine::TrackHeaderAtom tkhd;
  engine::EditList edits;
  bool explicitEdits = false;  // an edts was read or edits were made
  std::vector<engine::RawAtom> edtsOthers;
  engine::TrackReferenceAtom tref;
  std::unique_ptr<MediaRecord> media;
  std::vector<engine::RawAtom> others;

  bool enabled() const { return (tkhd.full.flags & engine::TrackHeaderAtom::kEnabled) != 0; }
  // The edits in force: the stored ones, or the whole media from time 0 at rate 1.
  std::vector<engine::Edit> effectiveEdits() const;
  std::int64_t duration() const;  // movie time
};

struct MovieRecord {
  engine::MovieHeaderAtom mvhd;
  std::vector<std::unique_ptr<TrackRecord>> tracks;
  std::vector<engine::RawAtom> others;
  std::string path;  // the file the movie was opened from or last stored to; "" for a new movie

  TimeScale timeScale() const { return static_cast<TimeScale>(mvhd.timeScale); }
  std::int64_t duration() const;  // the longest track, or mvhd's duration when larger
  TrackRecord* trackByID(std::uint32_t id) const;

  // Open data files by path, shared by every media of the movie.
  engine::Status dataFile(const std::string& path, const engine::File** file, std::uint64_t* size) const;
  // Keeps an already open file (the one the movie was read from) for later sample reads.
  void keepDataFile(const std::string& path, engine::File&& file, std::uint64_t size) const;
  void forgetDataFiles() const { dataFiles_.clear(); }

 private:
  struct OpenFile {
    engine::File file;
    std::uint64_t size = 0;
  };
  mutable std::map<std::string, OpenFile> dataFiles_;
};

namespace engine {

// Reads a movie file: finds the movie atom (before or after the media data), parses it and builds
// the model.
Status ReadMovieFile(const std::string& path, std::unique_ptr<MovieRecord>* out);
// Builds the model from a parsed movie atom of a movie stored at `path`.
Status BuildMovie(MovieAtom&& moov, const std::string& path, std::unique_ptr<MovieRecord>* out);

// How a movie atom being written places the media data.
struct Placement {
  // Offset of chunk `chunk` of `media` in the written file.
  std::function<std::uint64_t(const MediaRecord&, std::size_t chunk)> chunkOffset;
  std::string targetPath;      // where the movie is written (decides self-references)
  bool selfContained = false;  // every data reference becomes a self-reference
};
// The movie atom of the model as it would be written.
MovieAtom MovieToAtoms(const MovieRecord& movie, const Placement& placement);
std::vector<std::uint8_t> SerializeMovieAtom(const MovieAtom& moov);

// Sample descriptions: stored (big-endian) <-> in memory (host-order fixed part).
std::vector<std::uint8_t> DescriptionToMemory(OSType mediaType, const std::vector<std::uint8_t>& stored);
std::vector<std::uint8_t> DescriptionToStored(OSType mediaType, const std::uint8_t* memory, std::size_t size);

}  // namespace engine
}  // namespace qt
