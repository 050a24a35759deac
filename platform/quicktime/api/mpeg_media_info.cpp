// What the media handler tells about MPEG media: that it is MPEG, and its frame rate.
#include <cstring>

#include "platform/quicktime/api/call_support.h"
#include "platform/quicktime/api/movies.h"
#include "platform/quicktime/model/movie.h"

namespace qt {

// Answers two kinds of question about a media handler from the media record it points to, without
// changing that record. One call tests the media's type against a characteristic; the other works
// out an average frame rate from the sample tables. Both turn away a null handler, or one with no
// media, before reading through it.
OSErr MediaHasCharacteristic(MediaHandler mh, OSType characteristic, bool* hasIt) {
  if (!mh || !mh->media) return detail::SetMoviesError(invalidMedia, "MediaHasCharacteristic: no media handler");
  if (!hasIt) return detail::BadArgument("MediaHasCharacteristic", "no place for the answer");
  const OSType type = mh->media->mediaType();
  switch (characteristic) {
    case FOUR_CHAR_CODE("mpeg"):
      *hasIt = type == MPEGMediaType;
      break;
    // MPEG media answers yes to this, to 'mpeg' and to 'ears'; video and sound media each match
    // just one.
    case FOUR_CHAR_CODE("eyes"):
      *hasIt = type == VideoMediaType || type == MPEGMediaType;
      break;
    case FOUR_CHAR_CODE("ears"):
      *hasIt = type == SoundMediaType || type == MPEGMediaType;
      break;
    // An unknown characteristic is answered "no" with noErr, not reported as an error.
    default:
      *hasIt = false;
      break;
  }
  return detail::SetMoviesError(noErr);
}

OSErr MediaGetPublicInfo(MediaHandler mh, OSType infoSelector, void* infoDataPtr, Size* ioDataSize) {
  constexpr const char* kCall = "MediaGetPublicInfo";
  if (!mh || !mh->media) return detail::SetMoviesError(invalidMedia, "MediaGetPublicInfo: no media handler");
  if (!infoDataPtr || !ioDataSize) return detail::BadArgument(kCall, "no place for the information");
  const MediaRecord& media = *mh->media;
  if (infoSelector != FOUR_CHAR_CODE("orat") || media.mediaType() != MPEGMediaType)
    return detail::SetMoviesError(featureUnsupported, std::string(kCall) + ": " + engine::FourCCText(infoSelector) +
                                                          " of a " + engine::FourCCText(media.mediaType()) + " media");
  // ioDataSize holds the caller's room on entry and the 4 bytes written on success; a failed call
  // leaves it alone.
  if (*ioDataSize < static_cast<Size>(sizeof(Fixed))) return detail::BadArgument(kCall, "room for fewer than 4 bytes");
  const std::int64_t duration = media.duration();
  if (duration <= 0) return detail::SetMoviesError(invalidDuration, "MediaGetPublicInfo: media of no duration");
  // 300 samples over a duration of 6000 at time scale 600 give 30.0. Working in double keeps
  // fractional rates.
  const double rate =
      static_cast<double>(media.samples.sampleCount()) * media.timeScale() / static_cast<double>(duration);
  const Fixed r = X2Fix(rate);
  // Copied bytewise because the caller's buffer need not be aligned for a Fixed.
  std::memcpy(infoDataPtr, &r, sizeof r);
  *ioDataSize = sizeof r;
  return detail::SetMoviesError(noErr);
}

}  // namespace qt
