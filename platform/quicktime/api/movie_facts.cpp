// Facts of movies, tracks and media: counts, types, durations, time scales, the movie box, track
// references and sample descriptions.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/quicktime/api/call_support.h"
#include "platform/quicktime/api/movies.h"
#include "platform/quicktime/model/movie.h"

namespace qt {
namespace {

using detail::ClampTime;
using detail::SetMoviesError;

// A rectangle in doubles while matrices are applied.
struct Box {
  // The zeros are not a point of the box. While empty is true they must be ignored, or a box
  // around (10, 10) would stretch to the origin.
  double left = 0, top = 0, right = 0, bottom = 0;
  bool empty = true;
  void add(double x, double y) {
    if (empty) {
      left = right = x;
      top = bottom = y;
      empty = false;
      return;
    }
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
};

// Applies a matrix (a b u / c d v / x y w; 16.16, u v w 2.30) to the corners of a box.
Box transformed(const Box& in, const engine::Matrix& m) {
  // The result is the upright box around the four moved corners, so a turned box can come out with
  // other proportions. With a = 0, b = 1, c = -1, d = 0, a box 100 wide and 50 high covers x from
  // -50 to 0 and y from 0 to 100.
  Box out;
  if (in.empty) return out;
  // Dividing by 65536 turns 16.16 into a plain number, and dividing by 1073741824 (2 to the 30th)
  // does so for 2.30. The stored value 0x00010000 is thus 1.0 in a, and 0x40000000 is 1.0 in w.
  const double a = m[0] / 65536.0, b = m[1] / 65536.0, u = m[2] / 1073741824.0;
  const double c = m[3] / 65536.0, d = m[4] / 65536.0, v = m[5] / 1073741824.0;
  const double tx = m[6] / 65536.0, ty = m[7] / 65536.0, w = m[8] / 1073741824.0;
  for (double x : {in.left, in.right})
    for (double y : {in.top, in.bottom}) {
      // With u and v at 0 and w at 1, z is 1 and the division changes nothing.
      double z = u * x + v * y + w;
      if (z == 0 || !std::isfinite(z)) z = 1;  // a degenerate projective row is read as none
      out.add((a * x + c * y + tx) / z, (b * x + d * y + ty) / z);
    }
  return out;
}

// Time code tracks are left out even when they have a size, so they don't enlarge the movie box. A
// track without media has nothing to show and is left out too.
bool isVisual(const TrackRecord& t) {
  if (!t.media || t.media->mediaType() == TimeCodeMediaType) return false;
  return t.tkhd.width > 0 && t.tkhd.height > 0;
}

// The enabled visual tracks' rectangles through their own matrices, before the movie's.
Box naturalBounds(const MovieRecord& m) {
  Box all;
  for (const auto& t : m.tracks) {
    // Disabled tracks don't count, so SetTrackEnabled can change what GetMovieBox answers and what
    // SetMovieBox scales from.
    if (!t->enabled() || !isVisual(*t)) continue;
    Box own;
    // A track's own box starts at the origin; its place in the movie comes from its matrix alone.
    own.add(0, 0);
    own.add(t->tkhd.width / 65536.0, t->tkhd.height / 65536.0);
    const Box b = transformed(own, t->tkhd.matrix);
    if (b.empty) continue;
    // Two opposite corners are enough, because the transformed box is upright again.
    all.add(b.left, b.top);
    all.add(b.right, b.bottom);
  }
  return all;
}

// Rounds to the nearest integer, halves away from zero, and holds the result within 16 bits:
// 40000.2 becomes 32767. The first test is written negated so that NaN, which fails each
// comparison, gives the minimum and never reaches the cast.
std::int16_t toCoordinate(double v) {
  const double r = std::round(v);
  if (!(r > std::numeric_limits<std::int16_t>::min())) return std::numeric_limits<std::int16_t>::min();
  if (r > std::numeric_limits<std::int16_t>::max()) return std::numeric_limits<std::int16_t>::max();
  return static_cast<std::int16_t>(r);
}

// Gives the first group of that type, or null. The pointer leads into the track's own list and
// holds only as long as that list is not changed.
const engine::TrackReferenceAtom::Group* referenceGroup(const TrackRecord& t, OSType refType) {
  for (const auto& g : t.tref.groups)
    if (g.refType == refType) return &g;
  return nullptr;
}

// MPEG media counts as both seen and heard. A characteristic other than these two matches no
// track.
bool hasCharacteristic(OSType mediaType, OSType characteristic) {
  switch (characteristic) {
    case FOUR_CHAR_CODE("eyes"):
      return mediaType == VideoMediaType || mediaType == MPEGMediaType;
    case FOUR_CHAR_CODE("ears"):
      return mediaType == SoundMediaType || mediaType == MPEGMediaType;
    default:
      return false;
  }
}

}  // namespace

// ---- Movie facts ---------------------------------------------------------------------------------

std::uint64_t GetMovieCreationTime(Movie m) {
  // The comma form reports the null movie and then returns 0. As 0 can also be a real value, the
  // recorded error is what tells the two apart; success therefore records noErr over any older
  // error.
  if (!m) return detail::NoMovie("GetMovieCreationTime"), 0;
  SetMoviesError(noErr);
  return m->mvhd.creationTime;
}

TimeScale GetMovieTimeScale(Movie m) {
  if (!m) return detail::NoMovie("GetMovieTimeScale"), 0;
  SetMoviesError(noErr);
  return m->timeScale();
}

void SetMovieTimeScale(Movie m, TimeScale timeScale) {
  if (!m) return (void)detail::NoMovie("SetMovieTimeScale");
  if (timeScale <= 0) return (void)detail::BadArgument("SetMovieTimeScale", "time scale");
  // A movie whose scale is not set has nothing to convert from. Taking the new scale as the old
  // one leaves the durations as they are and avoids a division by zero.
  const TimeScale from = m->timeScale() > 0 ? m->timeScale() : timeScale;
  // Edits made meanwhile keep showing what they showed: each lasts at least its old length.
  for (auto& t : m->tracks) {
    // Without explicit edits there is no stored list to convert, since the edits are then derived
    // from the media.
    if (!t->explicitEdits) continue;
    std::vector<engine::Edit> edits = t->edits.edits();
    // Each edit is rounded up by itself, so the sum can grow by more than one rounding. From scale
    // 600 to 1000 an edit of 1 becomes 2, and three of them last 6, where a single edit of 3 would
    // become 5.
    for (engine::Edit& e : edits)
      e.duration =
          static_cast<std::uint64_t>(engine::RescaleUp(static_cast<std::int64_t>(e.duration), from, timeScale));
    t->edits.assign(std::move(edits));
  }
  m->mvhd.duration =
      static_cast<std::uint64_t>(engine::RescaleUp(static_cast<std::int64_t>(m->mvhd.duration), from, timeScale));
  m->mvhd.timeScale = static_cast<std::uint32_t>(timeScale);
  SetMoviesError(noErr);
}

TimeValue GetMovieDuration(Movie m) {
  if (!m) return detail::NoMovie("GetMovieDuration"), 0;
  SetMoviesError(noErr);
  // The duration is fitted into a TimeValue here; GetMovieDuration64 gives it whole.
  return ClampTime(m->duration());
}

TimeValue64 GetMovieDuration64(Movie m) {
  if (!m) return detail::NoMovie("GetMovieDuration64"), 0;
  SetMoviesError(noErr);
  return m->duration();
}

void GetMovieBox(Movie m, Rect* box) {
  if (!m) return (void)detail::NoMovie("GetMovieBox");
  if (!box) return (void)detail::BadArgument("GetMovieBox", "no place for the box");
  // The tracks' matrices are applied first, inside naturalBounds, and the movie's matrix to their
  // common box afterwards.
  const Box b = transformed(naturalBounds(*m), m->mvhd.matrix);
  *box = Rect{};
  // A movie with no enabled visual track gets an all-zero rectangle and noErr, so having no
  // picture is not a failure.
  if (!b.empty) {
    box->left = toCoordinate(b.left);
    box->top = toCoordinate(b.top);
    box->right = toCoordinate(b.right);
    box->bottom = toCoordinate(b.bottom);
  }
  SetMoviesError(noErr);
}

// The box is kept the platform's way: as the movie matrix that maps the tracks' natural bounds
// onto it, so that a stored movie shows the box it was given.
void SetMovieBox(Movie m, const Rect* box) {
  if (!m) return (void)detail::NoMovie("SetMovieBox");
  if (!box) return (void)detail::BadArgument("SetMovieBox", "no box");
  const Box n = naturalBounds(*m);
  // The new matrix starts from identity, so a rotation, skew or perspective the movie matrix had
  // before is dropped and not combined with the new box.
  engine::Matrix matrix = engine::kIdentityMatrix;
  double sx = 1, sy = 1, ox = 0, oy = 0;
  // Bounds without an area can't be scaled and would divide by zero. The scale then stays 1 and
  // the matrix just moves the picture to the box's left and top; the box's size is not kept.
  if (!n.empty && n.right > n.left && n.bottom > n.top) {
    // With natural bounds from x = 10 to 330 and a box from 0 to 640, sx is 640 / 320 = 2 and the
    // shift is 0 - 10 * 2 = -20. This maps 10 to 0 and 330 to 640.
    sx = (box->right - box->left) / (n.right - n.left);
    sy = (box->bottom - box->top) / (n.bottom - n.top);
    ox = n.left;
    oy = n.top;
  }
  matrix[0] = X2Fix(sx);
  matrix[4] = X2Fix(sy);
  matrix[6] = X2Fix(box->left - ox * sx);
  matrix[7] = X2Fix(box->top - oy * sy);
  m->mvhd.matrix = matrix;
  SetMoviesError(noErr);
}

void MoviesTask(Movie m, long /*maxMilliSecToUse*/) {
  // Nothing runs in the background here: every fact is known as soon as the movie is open.
  if (!m) return (void)detail::NoMovie("MoviesTask");
  SetMoviesError(noErr);
}

// ---- Tracks --------------------------------------------------------------------------------------

long GetMovieTrackCount(Movie m) {
  if (!m) return detail::NoMovie("GetMovieTrackCount"), 0;
  SetMoviesError(noErr);
  return static_cast<long>(m->tracks.size());
}

// Tracks are counted from 1. The movie keeps ownership of the track, so the caller must not delete
// it or use it after the movie is disposed of.
Track GetMovieIndTrack(Movie m, long index) {
  if (!m) return detail::NoMovie("GetMovieIndTrack"), nullptr;
  if (index < 1 || static_cast<unsigned long>(index) > m->tracks.size())
    return SetMoviesError(badTrackIndex, "GetMovieIndTrack: track " + std::to_string(index) + " of " +
                                             std::to_string(m->tracks.size())),
           nullptr;
  SetMoviesError(noErr);
  return m->tracks[static_cast<std::size_t>(index - 1)].get();
}

// The index counts matching tracks, not places in the movie. In a movie with video, sound and
// video tracks, index 2 of the video type is the third track.
Track GetMovieIndTrackType(Movie m, long index, OSType trackType, long flags) {
  if (!m) return detail::NoMovie("GetMovieIndTrackType"), nullptr;
  if (index < 1) return SetMoviesError(badTrackIndex, "GetMovieIndTrackType: index " + std::to_string(index)), nullptr;
  long seen = 0;
  for (const auto& t : m->tracks) {
    // A disabled track is passed over before counting, so with this flag the same index can mean
    // another track once tracks are switched on or off.
    if ((flags & movieTrackEnabledOnly) && !t->enabled()) continue;
    if (!t->media) continue;
    const OSType type = t->media->mediaType();
    // The characteristic is used only when its flag stands without the media type flag. With both
    // flags, or neither, trackType is compared as a media type.
    const bool match = (flags & movieTrackCharacteristic) && !(flags & movieTrackMediaType)
                           ? hasCharacteristic(type, trackType)
                           : type == trackType;
    // The counter goes up only on a match, because && stops before ++seen otherwise.
    if (match && ++seen == index) {
      SetMoviesError(noErr);
      return t.get();
    }
  }
  SetMoviesError(noErr);  // none of that type: a null answer, not a failure
  return nullptr;
}

Movie GetTrackMovie(Track t) {
  if (!t) return detail::NoTrack("GetTrackMovie"), nullptr;
  SetMoviesError(noErr);
  return t->movie;
}

Media GetTrackMedia(Track t) {
  if (!t) return detail::NoTrack("GetTrackMedia"), nullptr;
  SetMoviesError(noErr);
  // A track without media gives null with noErr; the media stays owned by the track.
  return t->media.get();
}

void SetTrackEnabled(Track t, bool enabled) {
  if (!t) return (void)detail::NoTrack("SetTrackEnabled");
  // Just the enabled bit is changed, and the header's other flags are kept.
  if (enabled)
    t->tkhd.full.flags |= engine::TrackHeaderAtom::kEnabled;
  else
    t->tkhd.full.flags &= ~engine::TrackHeaderAtom::kEnabled;
  SetMoviesError(noErr);
}

bool GetTrackEnabled(Track t) {
  if (!t) return detail::NoTrack("GetTrackEnabled"), false;
  SetMoviesError(noErr);
  return t->enabled();
}

long GetTrackID(Track t) {
  if (!t) return detail::NoTrack("GetTrackID"), 0;
  SetMoviesError(noErr);
  return static_cast<long>(t->tkhd.trackID);
}

TimeValue GetTrackDuration(Track t) {
  if (!t) return detail::NoTrack("GetTrackDuration"), 0;
  SetMoviesError(noErr);
  return ClampTime(t->duration());
}

TimeValue64 GetTrackDuration64(Track t) {
  if (!t) return detail::NoTrack("GetTrackDuration64"), 0;
  SetMoviesError(noErr);
  return t->duration();
}

long GetTrackReferenceCount(Track t, OSType refType) {
  if (!t) return detail::NoTrack("GetTrackReferenceCount"), 0;
  SetMoviesError(noErr);
  const auto* g = referenceGroup(*t, refType);
  // A type the track has no references of counts as 0 without an error, whereas GetTrackReference
  // reports badTrackIndex for it.
  return g ? static_cast<long>(g->trackIDs.size()) : 0;
}

Track GetTrackReference(Track t, OSType refType, long index) {
  if (!t) return detail::NoTrack("GetTrackReference"), nullptr;
  const auto* g = referenceGroup(*t, refType);
  if (!g || index < 1 || static_cast<unsigned long>(index) > g->trackIDs.size())
    return SetMoviesError(badTrackIndex, "GetTrackReference: reference " + std::to_string(index) + " of type " +
                                             engine::FourCCText(refType)),
           nullptr;
  // Success is recorded before the lookup, so null with noErr means an empty slot and null with
  // badTrackIndex means no such reference.
  SetMoviesError(noErr);
  // A reference to a track that is not in the movie (removed, or never there) is an empty slot.
  return t->movie ? t->movie->trackByID(g->trackIDs[static_cast<std::size_t>(index - 1)]) : nullptr;
}

// ---- Media ---------------------------------------------------------------------------------------

void GetMediaHandlerDescription(Media m, OSType* mediaType, std::string* creatorName, OSType* creatorManufacturer) {
  if (!m) return (void)detail::NoMedia("GetMediaHandlerDescription");
  // Each of the three outputs is optional, and a null pointer skips it.
  if (mediaType) *mediaType = m->mediaType();
  if (creatorName) *creatorName = m->hdlr.name();
  if (creatorManufacturer) *creatorManufacturer = m->hdlr.manufacturer;
  SetMoviesError(noErr);
}

MediaHandler GetMediaHandler(Media m) {
  if (!m) return detail::NoMedia("GetMediaHandler"), nullptr;
  SetMoviesError(noErr);
  // The handler is a member of the media, so this pointer is good only as long as the media is.
  return &m->handler;
}

long GetMediaSampleCount(Media m) {
  if (!m) return detail::NoMedia("GetMediaSampleCount"), 0;
  SetMoviesError(noErr);
  // The minimum is taken in 64 bits before the cast, as long has just 32 bits on some platforms
  // and a larger count would come out wrong.
  return static_cast<long>(std::min<std::uint64_t>(m->samples.sampleCount(), std::numeric_limits<long>::max()));
}

TimeValue GetMediaDuration(Media m) {
  if (!m) return detail::NoMedia("GetMediaDuration"), 0;
  SetMoviesError(noErr);
  return ClampTime(m->duration());
}

TimeValue64 GetMediaDuration64(Media m) {
  if (!m) return detail::NoMedia("GetMediaDuration64"), 0;
  SetMoviesError(noErr);
  return m->duration();
}

TimeValue64 GetMediaDisplayEndTime(Media m) {
  if (!m) return detail::NoMedia("GetMediaDisplayEndTime"), 0;
  SetMoviesError(noErr);
  // This is the end in display time, which can differ from the duration when samples have
  // composition offsets. It is returned in 64 bits, unclamped.
  return m->samples.displayEnd();
}

TimeScale GetMediaTimeScale(Media m) {
  if (!m) return detail::NoMedia("GetMediaTimeScale"), 0;
  SetMoviesError(noErr);
  return m->timeScale();
}

long GetMediaSampleDescriptionCount(Media m) {
  if (!m) return detail::NoMedia("GetMediaSampleDescriptionCount"), 0;
  SetMoviesError(noErr);
  return static_cast<long>(m->descriptions.size());
}

void GetMediaSampleDescription(Media m, long index, SampleDescriptionHandle descH) {
  if (!m) return (void)detail::NoMedia("GetMediaSampleDescription");
  if (!descH) return (void)SetMoviesError(nilHandleErr, "GetMediaSampleDescription: no handle");
  // Failures from here on empty the handle, so the caller can't take an older description for the
  // one asked for. The result of that resize is ignored because the error to report is the one
  // that led here.
  auto fail = [&](OSErr err, const std::string& text) {
    (void)descH->resize(0);
    SetMoviesError(err, "GetMediaSampleDescription: " + text);
  };
  if (index < 1 || static_cast<unsigned long>(index) > m->descriptions.size())
    return fail(invalidSampleDescIndex,
                "description " + std::to_string(index) + " of " + std::to_string(m->descriptions.size()));
  // The stored description is turned into its in-memory form, which depends on the media type. An
  // empty result means it could not be converted, and is reported as an invalid description.
  const auto memory = engine::DescriptionToMemory(m->mediaType(), m->descriptions[static_cast<std::size_t>(index - 1)]);
  if (memory.empty())
    return fail(invalidSampleDescription, "stsd: description " + std::to_string(index) + " too small for a " +
                                              engine::FourCCText(m->mediaType()) + " description");
  // The handle must have its new size before the copy, and data() is asked for afterwards because
  // resizing may move the memory.
  if (const OSErr e = descH->resize(memory.size()); e != noErr) return fail(e, "cannot resize the handle");
  std::memcpy(descH->data(), memory.data(), memory.size());
  SetMoviesError(noErr);
}

}  // namespace qt
