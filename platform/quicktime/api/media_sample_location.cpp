// GetMediaSampleLocation: where one sample's bytes are, checked and not read, for a caller that
// copies a large sample in pieces (or lets the kernel copy it) instead of reading it whole.
#include "platform/quicktime/api/call_support.h"
#include "platform/quicktime/api/movies.h"
#include "platform/quicktime/model/movie.h"
#include "platform/quicktime/model/sample_data.h"

namespace qt {

OSErr GetMediaSampleLocation(Media m, long logicalSampleNum, MediaSampleLocation* out) {
  constexpr const char* kCall = "GetMediaSampleLocation";
  if (!out) return detail::BadArgument(kCall, "no place for the location");
  *out = MediaSampleLocation{};
  if (!m) return detail::NoMedia(kCall);
  if (logicalSampleNum < 1 || static_cast<std::uint64_t>(logicalSampleNum) > m->samples.sampleCount())
    return detail::SetMoviesError(invalidSampleNum, std::string(kCall) + ": sample " +
                                                        std::to_string(logicalSampleNum) + " of " +
                                                        std::to_string(m->samples.sampleCount()));
  const engine::SampleInfo info = m->samples.sample(static_cast<std::uint64_t>(logicalSampleNum - 1));
  engine::SampleSource source;
  if (engine::Status st = engine::LocateSampleData(*m, info, &source); !st) {
    st.where = std::string(kCall) + ": sample " + std::to_string(logicalSampleNum) + ": " + st.where;
    return detail::SetMoviesError(st);
  }
  out->fd = source.file ? source.file->fd() : -1;
  out->memory = source.memory;
  out->offset = source.offset;
  out->size = info.size;
  return detail::SetMoviesError(noErr);
}

}  // namespace qt
