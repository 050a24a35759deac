// Building and editing movies in memory: new tracks and media, samples added to a media (kept in
// the media's unsaved bytes until the movie is stored), edits and track references.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/quicktime/api/movies.h"
#include "platform/quicktime/api/movies_error.h"
#include "platform/quicktime/api/sample_references.h"
#include "platform/quicktime/atoms/container_atoms.h"
#include "platform/quicktime/model/movie.h"
#include "platform/quicktime/storage/movie_storage.h"

namespace qt {
namespace {

using engine::Error;
using engine::Fail;
__extension__ using i128 = __int128;  // exact products of times, scales and 16.16 rates

constexpr OSType kMediaHandlerType = FOUR_CHAR_CODE("mhlr");
constexpr OSType kDataHandlerType = FOUR_CHAR_CODE("dhlr");
constexpr OSType kAppleManufacturer = FOUR_CHAR_CODE("appl");

// Seconds since 1904-01-01, the movie file's clock.
std::uint64_t nowSince1904() {
  // The 66 years from 1904 to 1970 hold 17 leap days: 66 * 365 + 17 = 24107 days of 86400 seconds,
  // which is 2082844800.
  constexpr std::uint64_t k1904To1970 = 2082844800;
  const std::time_t t = std::time(nullptr);
  // std::time reports failure as -1, which becomes 0 here instead of a huge unsigned value. A
  // clock set before 1970 gives 0 as well.
  return t < 0 ? 0 : static_cast<std::uint64_t>(t) + k1904To1970;
}

const char* handlerName(OSType mediaType) {
  switch (mediaType) {
    case VideoMediaType:
      return "Video Media Handler";
    case SoundMediaType:
      return "Sound Media Handler";
    case TimeCodeMediaType:
      return "Time Code Media Handler";
    case ClosedCaptionMediaType:
      return "Closed Caption Media Handler";
    case MPEGMediaType:
      return "MPEG Media Handler";
    default:
      return "Media Handler";
  }
}

// Only video, sound and time code have a header of their own. Closed caption and MPEG media have
// names in handlerName but take the base header here.
engine::RawAtom mediaHeaderFor(OSType mediaType) {
  switch (mediaType) {
    case VideoMediaType:
      return engine::MakeVideoMediaHeader();
    case SoundMediaType:
      return engine::MakeSoundMediaHeader();
    case TimeCodeMediaType:
      return engine::MakeTimecodeMediaHeader();
    default:
      return engine::MakeBaseMediaHeader();
  }
}

// The data reference of the file the movie is stored in, added when the media has none yet.
std::uint16_t movieFileRefIndex(MediaRecord& media) {
  // The result counts from 1, as descriptions store it, which leaves 0 free to mean no reference.
  // An existing entry is reused, so repeated calls add at most one.
  for (std::size_t i = 0; i < media.dataRefs.size(); ++i)
    if (media.dataRefs[i].kind == engine::DataRef::Kind::movieFile) return static_cast<std::uint16_t>(i + 1);
  // Appending keeps the indexes held by existing descriptions valid; inserting anywhere else would
  // shift them.
  media.dataRefs.push_back(engine::DataRef{});
  return static_cast<std::uint16_t>(media.dataRefs.size());
}

}  // namespace

// The movie owns the new track and the caller gets a borrowed pointer. Records are held through
// unique_ptr, so the pointer stays good when the track list grows and ends with the record.
Track NewMovieTrack(Movie m, Fixed width, Fixed height, short trackVolume) {
  if (m == nullptr) {
    detail::SetMoviesError(engine::Fail(Error::badArgument, "NewMovieTrack", "no movie"));
    return nullptr;
  }
  // The stored next ID is only a starting point, since a movie may already use it. With
  // nextTrackID 3 and tracks 3 and 4 present, the loop settles on 5 and nextTrackID becomes 6. If
  // the count wraps, it reaches 0 and the loop ends there.
  std::uint32_t id = m->mvhd.nextTrackID == 0 ? 1 : m->mvhd.nextTrackID;
  while (id != 0 && m->trackByID(id) != nullptr) ++id;
  // The largest ID is refused too, because id + 1 is stored as the next ID below and would wrap to
  // 0.
  if (id == 0 || id == std::numeric_limits<std::uint32_t>::max()) {
    detail::SetMoviesError(Fail(Error::valueOverflow, "NewMovieTrack", "no track ID left"));
    return nullptr;
  }
  auto track = std::make_unique<TrackRecord>();
  track->movie = m;
  track->tkhd.creationTime = track->tkhd.modificationTime = nowSince1904();
  track->tkhd.trackID = id;
  track->tkhd.width = width;
  track->tkhd.height = height;
  track->tkhd.volume = trackVolume;
  // A new track shows nothing until media is inserted into it.
  track->explicitEdits = true;
  m->mvhd.nextTrackID = id + 1;
  // Taken before the move, which leaves the local unique_ptr null.
  Track t = track.get();
  m->tracks.push_back(std::move(track));
  detail::ClearMoviesError();
  return t;
}

// Builds the whole media record apart from the track and attaches it only at the end, so each
// failing return leaves the track unchanged.
Media NewTrackMedia(Track t, OSType mediaType, TimeScale timeScale, Handle dataRef, OSType dataRefType) {
  if (t == nullptr) {
    detail::SetMoviesError(Fail(Error::noSuchTrack, "NewTrackMedia"));
    return nullptr;
  }
  // Assigning over an existing media would destroy a record that callers may still hold a pointer
  // to.
  if (t->media) {
    detail::SetMoviesError(Fail(Error::badArgument, "NewTrackMedia", "the track has a media already"));
    return nullptr;
  }
  // The scale is later a divisor, as in InsertMediaIntoTrack, so zero must not get into the media
  // header.
  if (timeScale <= 0) {
    detail::SetMoviesError(Fail(Error::badArgument, "NewTrackMedia", "time scale " + std::to_string(timeScale)));
    return nullptr;
  }
  auto media = std::make_unique<MediaRecord>();
  media->track = t;
  media->mdhd.creationTime = media->mdhd.modificationTime = nowSince1904();
  media->mdhd.timeScale = static_cast<std::uint32_t>(timeScale);
  media->hdlr.componentType = kMediaHandlerType;
  media->hdlr.componentSubtype = mediaType;
  media->hdlr.manufacturer = kAppleManufacturer;
  media->hdlr.setName(handlerName(mediaType));
  media->minfRest.mediaHeader = mediaHeaderFor(mediaType);
  engine::HandlerAtom dataHandler;
  dataHandler.componentType = kDataHandlerType;
  dataHandler.componentSubtype = AliasDataHandlerSubType;
  dataHandler.manufacturer = kAppleManufacturer;
  dataHandler.setName("Alias Data Handler");
  media->minfRest.dataHandler = std::move(dataHandler);
  // The first data reference is chosen in this order: the supplied type wins even when a handle is
  // passed, then a handle that must resolve to a path, and with neither, the file the movie is
  // stored in.
  if (dataRefType == SuppliedDataHandlerSubType) {
    engine::DataRef ref;
    ref.kind = engine::DataRef::Kind::supplied;
    ref.stored.type = SuppliedDataHandlerSubType;
    media->dataRefs.push_back(std::move(ref));
  } else if (dataRef != nullptr) {
    const std::string path = DataReferencePath(dataRef, dataRefType);
    if (path.empty()) {
      detail::SetMoviesError(Fail(Error::unresolvedDataRef, "NewTrackMedia", "the data reference names no file"));
      return nullptr;
    }
    engine::DataRef ref;
    ref.kind = engine::DataRef::Kind::file;
    ref.path = path;
    media->dataRefs.push_back(std::move(ref));
  } else {
    media->dataRefs.push_back(engine::DataRef{});  // where the movie is stored
  }
  // The handler points back at the heap record, whose address does not change when ownership
  // passes to the track below.
  media->handler.media = media.get();
  Media result = media.get();
  t->media = std::move(media);
  detail::ClearMoviesError();
  return result;
}

// Editing is a flag and not a count: a second Begin changes nothing, and a single End closes the
// session however many Begins came before.
OSErr BeginMediaEdits(Media m) {
  if (m == nullptr) return detail::SetMoviesError(Fail(Error::noSuchMedia, "BeginMediaEdits"));
  m->editing = true;
  return detail::ClearMoviesError();
}

// Only the flag changes. The added bytes stay in the media's unsaved buffer, and AddMediaSample
// refuses more until the next Begin.
OSErr EndMediaEdits(Media m) {
  if (m == nullptr) return detail::SetMoviesError(Fail(Error::noSuchMedia, "EndMediaEdits"));
  if (!m->editing) return detail::SetMoviesError(Fail(Error::notEditing, "EndMediaEdits"));
  m->editing = false;
  return detail::ClearMoviesError();
}

// Adds numberOfSamples samples of equal size and duration as one chunk. The arguments are checked
// first, then the description is converted and pointed at the movie file, then the bytes are
// appended, and the sample tables come last because they refer to both. No edit is made, so the
// samples show in the track only after InsertMediaIntoTrack.
OSErr AddMediaSample(Media m, Handle dataIn, long inOffset, unsigned long size, TimeValue durationPerSample,
                     SampleDescriptionHandle sampleDescriptionH, long numberOfSamples, short sampleFlags,
                     TimeValue* sampleTime) {
  const char* where = "AddMediaSample";
  if (m == nullptr) return detail::SetMoviesError(Fail(Error::noSuchMedia, where));
  if (!m->editing) return detail::SetMoviesError(Fail(Error::notEditing, where));
  if (dataIn == nullptr || sampleDescriptionH == nullptr)
    return detail::SetMoviesError(Fail(Error::badArgument, where, dataIn == nullptr ? "no data" : "no description"));
  // Refusing a count of zero here is also what makes the divisions by count below valid.
  if (numberOfSamples <= 0 || durationPerSample < 0 || inOffset < 0)
    return detail::SetMoviesError(Fail(Error::badArgument, where, "count, duration or offset"));
  const auto available = static_cast<std::uint64_t>(GetHandleSize(dataIn));
  // Written as a subtraction because offset plus size could overflow. With 100 bytes in the handle
  // and an offset of 10, a size of 95 is more than the remaining 90 and is refused. The first half
  // of the test keeps the subtraction from going below zero.
  if (static_cast<std::uint64_t>(inOffset) > available || size > available - static_cast<std::uint64_t>(inOffset))
    return detail::SetMoviesError(Fail(Error::badArgument, where, "the bytes lie outside the handle"));
  // `size` is the bytes of all the samples together, as the platform counts them.
  const auto count = static_cast<std::uint64_t>(numberOfSamples);
  // For example, 4000 bytes as 1000 samples gives 4 bytes each, while 4001 bytes is refused. The
  // limits let the casts passed to appendChunk keep their values.
  if (size % count != 0 || size / count > std::numeric_limits<std::uint32_t>::max() ||
      count > std::numeric_limits<std::uint32_t>::max())
    return detail::SetMoviesError(Fail(Error::badArgument, where, "size not a whole number of 32-bit samples"));
  if (m->samples.sampleCount() + count > std::numeric_limits<std::uint32_t>::max())
    return detail::SetMoviesError(Fail(Error::valueOverflow, where, "sample count"));

  std::vector<std::uint8_t> stored = engine::DescriptionToStored(
      m->mediaType(), sampleDescriptionH->data(), static_cast<std::size_t>(GetHandleSize(sampleDescriptionH)));
  // The data reference index occupies bytes 14 and 15 of a stored description, so 16 bytes are the
  // least that can be read and patched below.
  if (stored.size() < 16) return detail::SetMoviesError(Fail(Error::descriptionTooSmall, where));
  // New samples are stored in the file the movie is written to, so their description must name
  // that file. Index 0 ("no data reference of its own") and a reference to any other file both
  // become the movie file's reference; other readers then find the samples where they are written.
  if (m->dataRefs.empty()) {
    // A media read without data references has its samples in the movie's file; naming that file
    // keeps the indexes its descriptions give meaning the same once a reference is added.
    engine::DataRef readFrom;
    const MovieRecord* movie = m->track ? m->track->movie : nullptr;
    if (movie && !movie->path.empty()) {
      readFrom.kind = engine::DataRef::Kind::file;
      readFrom.path = movie->path;
    }
    m->dataRefs.push_back(std::move(readFrom));
  }
  const std::uint16_t asked = engine::LoadBE16(stored.data() + 14);
  // Indexes count from 1, so one equal to the list size is still valid. Zero passes here and is
  // replaced below.
  if (asked > m->dataRefs.size())
    return detail::SetMoviesError(
        Fail(Error::badDataRefIndex, where, std::to_string(asked) + " of " + std::to_string(m->dataRefs.size())));
  std::uint16_t refIndex = asked;
  // If the media's only reference is another file and the description asks for 1, a movie file
  // reference is appended as entry 2 and the description is stored with 2. Entry 1 stays for the
  // samples that already use it.
  if (asked == 0 || m->dataRefs[asked - 1].kind != engine::DataRef::Kind::movieFile) refIndex = movieFileRefIndex(*m);
  engine::StoreBE16(stored.data() + 14, refIndex);

  std::uint32_t descIndex = 0;
  // Only the last description is compared, and only after its reference index was patched. A run
  // of samples with one description shares an entry, while descriptions given in the order A, B, A
  // produce three entries.
  if (!m->descriptions.empty() && m->descriptions.back() == stored) {
    descIndex = static_cast<std::uint32_t>(m->descriptions.size());
  } else {
    m->descriptions.push_back(std::move(stored));
    descIndex = static_cast<std::uint32_t>(m->descriptions.size());
  }

  // The start of the new bytes within the unsaved buffer. It serves both as the chunk's offset and
  // as the length to cut back to if the tables cannot grow.
  const std::uint64_t at = m->unsaved.size();
  try {
    const std::uint8_t* from = dataIn->data() + inOffset;
    m->unsaved.insert(m->unsaved.end(), from, from + size);
  } catch (const std::bad_alloc&) {
    return detail::SetMoviesError(Fail(Error::noMemory, where));
  }
  // Read before the chunk is appended: the total duration so far is the start time of the first
  // new sample. After ten samples of 100 units it is 1000.
  if (sampleTime)
    *sampleTime = static_cast<TimeValue>(
        std::min<std::int64_t>(m->samples.totalDuration(), std::numeric_limits<TimeValue>::max()));
  try {
    m->samples.appendChunk(at, true, static_cast<std::uint32_t>(count), static_cast<std::uint32_t>(size / count),
                           static_cast<std::uint32_t>(durationPerSample), descIndex,
                           (sampleFlags & mediaSampleNotSync) == 0);
  } catch (const std::exception&) {  // bad_alloc, length_error: the tables cannot grow that far
    // Takes the new bytes out again, so that the buffer does not keep data that no table entry
    // describes.
    m->unsaved.resize(static_cast<std::size_t>(at));
    return detail::SetMoviesError(Fail(Error::noMemory, where, "sample tables"));
  }
  return detail::ClearMoviesError();
}

// Adds one edit and leaves the samples alone. trackStart is in the movie's time scale, with -1
// meaning the end of the track, while mediaTime and mediaDuration are in the media's scale.
OSErr InsertMediaIntoTrack(Track t, TimeValue trackStart, TimeValue mediaTime, TimeValue mediaDuration,
                           Fixed mediaRate) {
  const char* where = "InsertMediaIntoTrack";
  if (t == nullptr || t->movie == nullptr) return detail::SetMoviesError(Fail(Error::noSuchTrack, where));
  if (!t->media) return detail::SetMoviesError(Fail(Error::noSuchMedia, where));
  if (mediaRate <= 0) return detail::SetMoviesError(Fail(Error::badArgument, where, "rate"));
  if (trackStart < -1 || mediaTime < 0 || mediaDuration < 0)
    return detail::SetMoviesError(Fail(Error::badArgument, where, "negative time"));
  const MediaRecord& media = *t->media;
  // The sum is made in 64 bits, since two large 32-bit times would overflow. A stretch ending
  // exactly at the media's end is allowed.
  if (static_cast<std::int64_t>(mediaTime) + mediaDuration > media.duration())
    return detail::SetMoviesError(Fail(
        Error::timeNotInMedia, where,
        std::to_string(mediaTime) + " + " + std::to_string(mediaDuration) + " > " + std::to_string(media.duration())));
  // An empty stretch succeeds without adding an edit, but only after its arguments have passed the
  // checks above.
  if (mediaDuration == 0) return detail::ClearMoviesError();
  const TimeScale movieScale = t->movie->timeScale();
  const TimeScale mediaScale = media.timeScale();
  // The edit lasts the media's stretch played at the rate, in movie time, rounded up so that it
  // shows the whole of its last sample.
  const i128 num = static_cast<i128>(mediaDuration) * movieScale * 0x10000;
  const i128 den = static_cast<i128>(mediaScale) * mediaRate;
  // Adding den - 1 before dividing rounds up. For 1001 units at media scale 30000, movie scale 600
  // and rate 1.0, the exact length is 20.02 and the edit lasts 21. At rate 2.0 it is 10.01, giving
  // 11.
  const i128 movieDuration = (num + den - 1) / den;
  // The product is 128 bits wide but edits store 64. This bound makes the cast below exact and
  // leaves headroom under the signed 64-bit maximum.
  if (movieDuration > (i128{1} << 62))
    return detail::SetMoviesError(Fail(Error::valueOverflow, where, "edit longer than a movie can be"));
  if (t->explicitEdits == false) {
    // The implicit edit of a track read without an edit list becomes explicit before it changes.
    t->edits.assign(t->effectiveEdits());
    t->explicitEdits = true;
  }
  // Must follow the conversion to explicit edits above: only then does the duration include the
  // implicit edit, so that -1 lands behind it.
  const std::int64_t start = trackStart == -1 ? static_cast<std::int64_t>(t->edits.duration()) : trackStart;
  t->edits.insert(start, static_cast<std::uint64_t>(movieDuration), mediaTime, mediaRate, movieScale, mediaScale);
  return detail::ClearMoviesError();
}

OSErr AddTrackReference(Track theTrack, Track refTrack, OSType refType, long* addedIndex) {
  const char* where = "AddTrackReference";
  if (addedIndex) *addedIndex = 0;
  if (theTrack == nullptr || refTrack == nullptr) return detail::SetMoviesError(Fail(Error::noSuchTrack, where));
  // References are kept as track IDs, which identify a track only within its own movie.
  if (theTrack->movie != refTrack->movie || theTrack == refTrack)
    return detail::SetMoviesError(Fail(Error::badArgument, where, "not another track of the same movie"));
  const std::uint32_t id = refTrack->tkhd.trackID;
  auto& groups = theTrack->tref.groups;
  auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& x) { return x.refType == refType; });
  if (g == groups.end()) {
    groups.push_back({refType, {}});
    // push_back may reallocate the list and invalidate g, so the iterator is taken again. The same
    // holds for existing below.
    g = groups.end() - 1;
  }
  auto existing = std::find(g->trackIDs.begin(), g->trackIDs.end(), id);
  // A track already referenced is not added twice; the caller gets its existing position. With IDs
  // 2 and 5 in the group, adding 5 answers 2, and adding 7 answers 3.
  if (existing == g->trackIDs.end()) {
    g->trackIDs.push_back(id);
    existing = g->trackIDs.end() - 1;
  }
  // Counts from 1, the same index that GetTrackReference takes. The 0 set at the start remains
  // after a failure.
  if (addedIndex) *addedIndex = static_cast<long>(existing - g->trackIDs.begin()) + 1;
  return detail::ClearMoviesError();
}

}  // namespace qt
