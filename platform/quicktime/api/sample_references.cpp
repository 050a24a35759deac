// Samples added by reference: the sample tables grow, no byte is read or copied until the movie is
// written.
#include "platform/quicktime/api/sample_references.h"

#include <limits>

#include "platform/foundation/byte_order.h"
#include "platform/quicktime/api/movies.h"
#include "platform/quicktime/api/movies_error.h"
#include "platform/quicktime/model/movie.h"

namespace qt {

namespace {
// The furthest a sample's bytes may reach, as the sample tables bound offsets read from a file.
constexpr std::uint64_t kMaxDataEnd = std::uint64_t{1} << 62;
}  // namespace

// Appends a run of equal-sized samples to a media that is being edited, recording where their
// bytes lie instead of taking the bytes. The arguments are checked first, then the description is
// converted to its stored form and tied to one of the media's data references, and only then do
// the tables grow. A call refused by a check therefore leaves the media as it was.
OSErr AddMediaSampleReference(Media m, long dataOffset, unsigned long size, TimeValue durationPerSample,
                              SampleDescriptionHandle sampleDescriptionH, long numberOfSamples, short sampleFlags,
                              TimeValue* sampleTime) {
  using engine::Error;
  using engine::Fail;
  const char* where = "AddMediaSampleReference";
  if (m == nullptr) return detail::SetMoviesError(Fail(Error::noSuchMedia, where));
  if (!m->editing) return detail::SetMoviesError(Fail(Error::notEditing, where));
  if (sampleDescriptionH == nullptr) return detail::SetMoviesError(Fail(Error::badArgument, where, "no description"));
  if (numberOfSamples <= 0 || durationPerSample < 0 || dataOffset < 0)
    return detail::SetMoviesError(Fail(Error::badArgument, where, "count, duration or offset"));
  const auto count = static_cast<std::uint64_t>(numberOfSamples);
  // count is above zero by now, so the division holds. 1000 bytes for 4 samples gives 250 each;
  // 1001 is refused.
  if (size % count != 0 || size / count > std::numeric_limits<std::uint32_t>::max() ||
      count > std::numeric_limits<std::uint32_t>::max())
    return detail::SetMoviesError(Fail(Error::badArgument, where, "size not a whole number of 32-bit samples"));
  const auto offset = static_cast<std::uint64_t>(dataOffset);
  // Bounding offset first keeps the subtraction from wrapping, which adding offset and size could
  // do.
  if (offset > kMaxDataEnd || size > kMaxDataEnd - offset)
    return detail::SetMoviesError(Fail(Error::valueOverflow, where, "data offset"));
  if (m->samples.sampleCount() + count > std::numeric_limits<std::uint32_t>::max())
    return detail::SetMoviesError(Fail(Error::valueOverflow, where, "sample count"));

  std::vector<std::uint8_t> stored = engine::DescriptionToStored(
      m->mediaType(), sampleDescriptionH->data(), static_cast<std::size_t>(GetHandleSize(sampleDescriptionH)));
  // The data reference index occupies bytes 14 and 15, so a shorter description cannot be read or
  // patched below.
  if (stored.size() < 16) return detail::SetMoviesError(Fail(Error::descriptionTooSmall, where));
  // The bytes are where the description's data reference says; 0 means the media's first.
  if (m->dataRefs.empty())
    return detail::SetMoviesError(Fail(Error::badDataRefIndex, where, "the media has no data reference"));
  std::uint16_t refIndex = ns::LoadBE16(stored.data() + 14);
  if (refIndex == 0) refIndex = 1;
  if (refIndex > m->dataRefs.size())
    return detail::SetMoviesError(
        Fail(Error::badDataRefIndex, where, std::to_string(refIndex) + " of " + std::to_string(m->dataRefs.size())));
  // Written back before the comparison below, so descriptions given with index 0 and with index 1
  // count as the same one.
  ns::StoreBE16(stored.data() + 14, refIndex);

  try {
    // Only the last description is compared: adding A, B, A stores three entries, while A, A
    // stores one.
    if (m->descriptions.empty() || m->descriptions.back() != stored) m->descriptions.push_back(std::move(stored));
    // Taken after the push, the size is the 1-based index of the description in use, whether new
    // or reused.
    const auto descIndex = static_cast<std::uint32_t>(m->descriptions.size());
    // The new samples start where the media ends so far, so this must be read before the append
    // lengthens it.
    if (sampleTime)
      *sampleTime = static_cast<TimeValue>(
          std::min<std::int64_t>(m->samples.totalDuration(), std::numeric_limits<TimeValue>::max()));
    // The run goes in as one chunk, its samples back to back from offset. The last argument is
    // true for sync samples, the inverse of the caller's flag.
    m->samples.appendChunk(offset, false, static_cast<std::uint32_t>(count), static_cast<std::uint32_t>(size / count),
                           static_cast<std::uint32_t>(durationPerSample), descIndex,
                           (sampleFlags & mediaSampleNotSync) == 0);
  } catch (const std::exception&) {  // bad_alloc, length_error: the tables cannot grow that far
    // Growth failures become a status here because the movie calls report errors and do not throw.
    return detail::SetMoviesError(Fail(Error::noMemory, where, "sample tables"));
  }
  return detail::ClearMoviesError();
}

}  // namespace qt
