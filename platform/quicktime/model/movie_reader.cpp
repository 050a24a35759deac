// Reading a movie file: the top-level atoms are stepped over (free, skip, wide, mdat and anything
// unknown) until the movie atom; it is read whole, parsed, and turned into the movie model.
#include <limits>
#include <optional>

#include "platform/quicktime/atoms/top_level_atoms.h"
#include "platform/quicktime/model/fragment_reader.h"
#include "platform/quicktime/model/movie.h"
#include "platform/quicktime/model/other_container.h"

namespace qt::engine {
namespace {

// A movie atom is the file's index, not its media: a day of video at 60 frames a second takes a
// few tens of MiB. Past 256 MiB it is not a real one, and reading it (and the sample index built
// from it, a few times its size) would only be an allocation the file asks for.
constexpr std::uint64_t kMaxMovieAtom = std::uint64_t{1} << 28;
constexpr std::uint64_t kMaxEditEnd = std::uint64_t{1} << 62;

Status buildEdits(const TrackAtom& trak, TrackRecord& track) {
  if (!trak.edts) return Ok();
  track.edtsOthers = trak.edts->others;
  if (!trak.edts->elst || trak.edts->elst->entries.empty()) return Ok();
  std::vector<Edit> edits;
  edits.reserve(trak.edts->elst->entries.size());
  std::uint64_t end = 0;
  for (const auto& e : trak.edts->elst->entries) {
    if (e.trackDuration > kMaxEditEnd - end) return Fail(Error::badEditList, "elst", "total duration overflows");
    end += e.trackDuration;
    Edit edit;
    edit.duration = e.trackDuration;
    // Any negative media time is an empty edit; only -1 is written, but nothing else means more.
    if (e.mediaTime > static_cast<std::int64_t>(kMaxEditEnd))
      return Fail(Error::badEditList, "elst", "media time " + std::to_string(e.mediaTime));
    edit.mediaTime = e.mediaTime < 0 ? -1 : e.mediaTime;
    edit.rate = e.mediaRate;
    edits.push_back(edit);
  }
  track.edits.assign(std::move(edits));
  track.explicitEdits = true;
  return Ok();
}

Status buildMedia(MediaAtom&& mdia, const std::string& path, TrackRecord& track) {
  if (!mdia.mdhd) return Fail(Error::missingAtom, "mdia", "mdhd");
  if (!mdia.hdlr) return Fail(Error::missingAtom, "mdia", "hdlr");
  if (!mdia.minf) return Fail(Error::missingAtom, "mdia", "minf");
  if (!mdia.minf->stbl) return Fail(Error::missingAtom, "minf", "stbl");
  if (mdia.mdhd->timeScale == 0) return Fail(Error::zeroTimeScale, "mdhd");
  if (mdia.mdhd->timeScale > static_cast<std::uint32_t>(std::numeric_limits<TimeScale>::max()))
    return Fail(Error::valueOverflow, "mdhd", "time scale");

  auto media = std::make_unique<MediaRecord>();
  media->track = &track;
  media->mdhd = *mdia.mdhd;
  media->hdlr = std::move(*mdia.hdlr);
  media->mdiaOthers = std::move(mdia.others);
  SampleTableAtom stbl = std::move(*mdia.minf->stbl);
  if (stbl.stsd) media->descriptions = std::move(stbl.stsd->entries);
  if (Status s = SampleTable::build(stbl, media->descriptions.size(), &media->samples); !s) return s;
  media->stblOthers = std::move(stbl.others);
  if (mdia.minf->dinf) {
    if (mdia.minf->dinf->dref)
      for (const auto& entry : mdia.minf->dinf->dref->entries) media->dataRefs.push_back(ResolveDataRef(entry, path));
    media->dinfOthers = std::move(mdia.minf->dinf->others);
  }
  media->minfRest = std::move(*mdia.minf);
  media->minfRest.dinf.reset();
  media->minfRest.stbl.reset();
  media->handler.media = media.get();
  track.media = std::move(media);
  return Ok();
}

}  // namespace

Status BuildMovie(MovieAtom&& moov, const std::string& path, std::unique_ptr<MovieRecord>* out) {
  if (!moov.mvhd) return Fail(Error::missingAtom, "moov", "mvhd");
  if (moov.mvhd->timeScale == 0) return Fail(Error::zeroTimeScale, "mvhd");
  if (moov.mvhd->timeScale > static_cast<std::uint32_t>(std::numeric_limits<TimeScale>::max()))
    return Fail(Error::valueOverflow, "mvhd", "time scale");
  auto movie = std::make_unique<MovieRecord>();
  movie->mvhd = *moov.mvhd;
  movie->path = path;
  movie->others = std::move(moov.others);
  movie->tracks.reserve(moov.tracks.size());
  for (std::size_t i = 0; i < moov.tracks.size(); ++i) {
    TrackAtom& trak = moov.tracks[i];
    const std::string where = "trak " + std::to_string(i + 1);
    if (!trak.tkhd) return Fail(Error::missingAtom, where, "tkhd");
    if (!trak.mdia) return Fail(Error::missingAtom, where, "mdia");
    auto track = std::make_unique<TrackRecord>();
    track->movie = movie.get();
    track->tkhd = *trak.tkhd;
    if (trak.tref) track->tref = std::move(*trak.tref);
    track->others = std::move(trak.others);
    if (Status s = buildEdits(trak, *track); !s) return s;
    if (Status s = buildMedia(std::move(*trak.mdia), path, *track); !s) {
      if (s.where.find("trak") == std::string::npos) s.detail = where + (s.detail.empty() ? "" : ", " + s.detail);
      return s;
    }
    movie->tracks.push_back(std::move(track));
  }
  *out = std::move(movie);
  return Ok();
}

Status ReadMovieFile(const std::string& path, std::unique_ptr<MovieRecord>* out) {
  File file;
  if (Status s = File::open(path, File::Mode::read, &file); !s) return s;
  std::uint64_t fileSize = 0;
  if (Status s = file.size(&fileSize); !s) return s;
  if (fileSize == 0) return Fail(Error::noMovieAtom, "file", "empty file");

  std::optional<TopLevelAtom> moov;
  std::vector<TopLevelAtom> fragments;
  TopLevelAtomWalk walk(file, fileSize);
  for (TopLevelAtom atom; walk.next(&atom);) {
    // A second movie atom is ignored: the first is the movie, as other readers take it.
    if (atom.header.type == FOUR_CHAR_CODE("moov") && !moov) moov = atom;
    // A fragmented movie's later samples; a recording cut off in a fragment keeps the ones before.
    if (atom.header.type == FOUR_CHAR_CODE("moof")) fragments.push_back(atom);
  }
  // Past the movie atom, damage (a cut-off mdat, trailing junk) leaves the movie readable; its
  // samples are bounded by the file's real size when read.
  if (!moov) {
    // Another kind of file is named as such, not by the atom that could not be parsed.
    std::uint8_t head[192] = {};
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, sizeof head));
    if (file.readAt(0, head, n).ok()) {
      if (const auto kind = OtherContainerKind(std::span<const std::uint8_t>(head, n))) {
        return Fail(Error::noMovieAtom, "file", *kind + ", not a QuickTime movie");
      }
    }
  }
  if (!walk.status() && !moov) {
    // Not even a first atom: this is no movie file at all (text, an image, random bytes).
    if (walk.offset() == 0) return Fail(Error::noMovieAtom, "file", "no atom at the start: " + walk.status().message());
    return walk.status();
  }
  if (!moov) return Fail(Error::noMovieAtom, "file");
  if (moov->header.payloadSize > kMaxMovieAtom)
    return Fail(Error::unsupported, "moov", std::to_string(moov->header.payloadSize) + " bytes");

  std::vector<std::uint8_t> payload(static_cast<std::size_t>(moov->header.payloadSize));
  if (Status s = file.readAt(moov->offset + moov->header.headerSize, payload.data(), payload.size()); !s) return s;
  ByteReader r(payload);
  MovieAtom atoms;
  if (Status s = ParseWhole(atoms, r, atoms.type()); !s) return s;
  payload = {};
  if (Status s = AddFragmentSamples(file, fileSize, fragments, atoms); !s) return s;

  std::unique_ptr<MovieRecord> movie;
  if (Status s = BuildMovie(std::move(atoms), path, &movie); !s) return s;
  movie->keepDataFile(path, std::move(file), fileSize);
  *out = std::move(movie);
  return Ok();
}

}  // namespace qt::engine
