// GetTrackEdits: a track's edits as they are in force (the stored list, or the whole media from
// movie time 0), for a caller that walks a track's media in movie time itself, as sound is read.
#include "platform/quicktime/api/call_support.h"
#include "platform/quicktime/api/movies.h"
#include "platform/quicktime/model/movie.h"

namespace qt {

OSErr GetTrackEdits(Track t, std::vector<TrackEdit>* out) {
  constexpr const char* kCall = "GetTrackEdits";
  if (!out) return detail::BadArgument(kCall, "no place for the edits");
  out->clear();
  if (!t) return detail::NoTrack(kCall);
  for (const engine::Edit& e : t->effectiveEdits())
    out->push_back({e.trackStart, static_cast<std::int64_t>(e.duration), e.empty() ? -1 : e.mediaTime, e.rate});
  return detail::SetMoviesError(noErr);
}

}  // namespace qt
