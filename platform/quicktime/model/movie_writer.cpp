// The model written back into an atom tree: headers with their durations recomputed from the
// tracks, edits, references, the stored sample descriptions, sample tables with chunk offsets from
// the placement, data references as they must read from the file being written, and every atom the
// model does not interpret, as it was read.
#include <algorithm>
#include <cassert>

#include "platform/quicktime/model/movie.h"

namespace qt::engine {
namespace {

DataReferenceAtom dataReferencesOf(const MediaRecord& media, const Placement& placement) {
  DataReferenceAtom dref;
  const DataRef self;  // Kind::movieFile: stored as a self-reference
  if (media.dataRefs.empty()) {
    // A media read without a dref has its samples in the file it was read from; the written
    // movie names that file (a self-reference when it is written there) under index 1, the index
    // its descriptions give.
    const MovieRecord* movie = media.track ? media.track->movie : nullptr;
    DataRef readFrom;
    if (!placement.selfContained && movie && !movie->path.empty()) {
      readFrom.kind = DataRef::Kind::file;
      readFrom.path = movie->path;
    }
    dref.entries.push_back(StoreDataRef(readFrom, placement.targetPath));
    return dref;
  }
  for (const DataRef& ref : media.dataRefs)
    dref.entries.push_back(StoreDataRef(placement.selfContained ? self : ref, placement.targetPath));
  return dref;
}

MediaAtom mediaAtoms(const MediaRecord& media, const Placement& placement) {
  MediaAtom mdia;
  MediaHeaderAtom mdhd = media.mdhd;
  mdhd.duration = static_cast<std::uint64_t>(std::max<std::int64_t>(media.duration(), 0));
  mdia.mdhd = mdhd;
  mdia.hdlr = media.hdlr;

  MediaInfoAtom minf = media.minfRest;
  DataInfoAtom dinf;
  dinf.dref = dataReferencesOf(media, placement);
  dinf.others = media.dinfOthers;
  minf.dinf = std::move(dinf);

  SampleTableAtom stbl;
  SampleDescriptionAtom stsd;
  stsd.entries = media.descriptions;
  stbl.stsd = std::move(stsd);
  media.samples.writeTables(stbl, [&](std::size_t chunk) { return placement.chunkOffset(media, chunk); });
  stbl.others = media.stblOthers;
  minf.stbl = std::move(stbl);

  mdia.minf = std::move(minf);
  mdia.others = media.mdiaOthers;
  return mdia;
}

TrackAtom trackAtoms(const TrackRecord& track, const Placement& placement) {
  TrackAtom trak;
  TrackHeaderAtom tkhd = track.tkhd;
  tkhd.duration = static_cast<std::uint64_t>(std::max<std::int64_t>(track.duration(), 0));
  trak.tkhd = tkhd;
  // An empty edit list reads back as no edit list at all, so none is written for it.
  const bool withEdits = track.explicitEdits && !track.edits.emptyList();
  if (withEdits || !track.edtsOthers.empty()) {
    EditAtom edts;
    if (withEdits) {
      EditListAtom elst;
      for (const Edit& e : track.edits.edits()) elst.entries.push_back({e.duration, e.mediaTime, e.rate});
      edts.elst = std::move(elst);
    }
    edts.others = track.edtsOthers;
    trak.edts = std::move(edts);
  }
  TrackReferenceAtom tref;
  for (const auto& g : track.tref.groups)
    if (!g.trackIDs.empty()) tref.groups.push_back(g);
  if (!tref.groups.empty()) trak.tref = std::move(tref);
  if (track.media) trak.mdia = mediaAtoms(*track.media, placement);
  trak.others = track.others;
  return trak;
}

}  // namespace

MovieAtom MovieToAtoms(const MovieRecord& movie, const Placement& placement) {
  MovieAtom moov;
  MovieHeaderAtom mvhd = movie.mvhd;
  mvhd.duration = static_cast<std::uint64_t>(std::max<std::int64_t>(movie.duration(), 0));
  std::uint32_t maxID = 0;
  for (const auto& t : movie.tracks) maxID = std::max(maxID, t->tkhd.trackID);
  if (maxID != UINT32_MAX) mvhd.nextTrackID = std::max(mvhd.nextTrackID, maxID + 1);
  moov.mvhd = mvhd;
  moov.tracks.reserve(movie.tracks.size());
  for (const auto& t : movie.tracks) moov.tracks.push_back(trackAtoms(*t, placement));
  moov.others = movie.others;
  return moov;
}

std::vector<std::uint8_t> SerializeMovieAtom(const MovieAtom& moov) {
  ByteWriter w;
  WriteAtom(w, moov);
  assert(w.size() == AtomSize(moov));
  return w.take();
}

}  // namespace qt::engine
