// sampleLocationForFrame: where a frame's sample lies, for a caller that copies it without holding
// it whole in memory.
#include "movie/MyMovie.h"

bool MyMovie::sampleLocationForFrame(std::int32_t frame, qt::MediaSampleLocation* location) const {
  *location = qt::MediaSampleLocation{};
  // Frame k is the media's sample k + 1, by number.
  if (m_movieMedia == nullptr || frame < 0) return false;
  return qt::GetMediaSampleLocation(m_movieMedia, static_cast<long>(frame) + 1, location) == qt::noErr;
}
