// GetMediaSample and GetMediaSampleByNumber: one whole sample, found by the media time it covers or
// by its number, read with one read straight into the caller's handle.
#include <cstring>

#include "platform/quicktime/api/call_support.h"
#include "platform/quicktime/api/movies.h"
#include "platform/quicktime/model/movie.h"
#include "platform/quicktime/model/sample_data.h"

namespace qt {
namespace {

// Sample s (0-based) of m into dataOut; the out-parameters as GetMediaSample gives them.
OSErr ReadSample(const char* call, Media m, std::uint64_t s, Handle dataOut, long maxSizeToGrow, long* size,
                 TimeValue* sampleTime, TimeValue* durationPerSample, SampleDescriptionHandle sampleDescriptionH,
                 long* sampleDescriptionIndex, long* numberOfSamples, short* sampleFlags) {
  // The index is not checked here. Both callers have already placed s within the sample table.
  const engine::SampleInfo info = m->samples.sample(s);
  // Named only when something fails: this call runs once for every frame of a conversion.
  const auto which = [&] { return std::string(call) + ": sample " + std::to_string(s + 1) + ": "; };
  // A limit of zero or less means no limit. The test comes before either handle is touched: with a
  // limit of 1000, a sample of 1001 bytes fails and leaves both handles as they were, while one of
  // 1000 bytes passes.
  if (maxSizeToGrow > 0 && info.size > static_cast<unsigned long>(maxSizeToGrow))
    return detail::SetMoviesError(
        engine::Fail(engine::Error::sampleTooLarge, which() + "stsz",
                     std::to_string(info.size) + " bytes, at most " + std::to_string(maxSizeToGrow)));

  // The description first: it may fail, and then the data handle is left as it was.
  if (sampleDescriptionH) {
    // Description indexes count from 1, so index 0 and an index past the list both give an empty
    // vector here. They then share the failure path of a description that cannot be converted.
    const auto memory = info.descriptionIndex >= 1 && info.descriptionIndex <= m->descriptions.size()
                            ? engine::DescriptionToMemory(m->mediaType(), m->descriptions[info.descriptionIndex - 1])
                            : std::vector<std::uint8_t>{};
    if (memory.empty()) {
      (void)sampleDescriptionH->resize(0);
      return detail::SetMoviesError(invalidSampleDescription, which() + "its description cannot be had");
    }
    if (const OSErr e = sampleDescriptionH->resize(memory.size()); e != noErr)
      return detail::SetMoviesError(e, which() + "cannot resize the description handle");
    std::memcpy(sampleDescriptionH->data(), memory.data(), memory.size());
  }

  // Only a sample known to lie inside its data file gets room in the handle.
  engine::SampleSource source;
  // Locating comes after the description and before the resize, so a failure here leaves dataOut
  // with its old contents, although the description handle may already hold the new description.
  if (engine::Status st = engine::LocateSampleData(*m, info, &source); !st) {
    st.where = which() + st.where;
    return detail::SetMoviesError(st);
  }
  if (const OSErr e = dataOut->resize(info.size); e != noErr)
    return detail::SetMoviesError(e,
                                  which() + "cannot resize the data handle to " + std::to_string(info.size) + " bytes");
  // The bytes go straight into the caller's block with no buffer between. If the read fails
  // partway the handle is emptied, so that a partial sample cannot be taken for a whole one.
  if (engine::Status st = engine::ReadSampleData(source, dataOut->data(), info.size); !st) {
    st.where = which() + st.where;
    (void)dataOut->resize(0);
    return detail::SetMoviesError(st);
  }
  // The out-parameters are filled only once the bytes are in the handle. After a failure
  // sampleTime, durationPerSample, the description index and the flags keep whatever the caller
  // had in them.
  if (size) *size = static_cast<long>(info.size);
  if (sampleTime) *sampleTime = detail::ClampTime(info.time);
  if (durationPerSample) *durationPerSample = detail::ClampTime(info.duration);
  if (sampleDescriptionIndex) *sampleDescriptionIndex = static_cast<long>(info.descriptionIndex);
  if (numberOfSamples) *numberOfSamples = 1;
  if (sampleFlags) *sampleFlags = info.sync ? 0 : mediaSampleNotSync;
  return detail::SetMoviesError(noErr);
}

}  // namespace

OSErr GetMediaSample(Media m, Handle dataOut, long maxSizeToGrow, long* size, TimeValue time, TimeValue* sampleTime,
                     TimeValue* durationPerSample, SampleDescriptionHandle sampleDescriptionH,
                     long* sampleDescriptionIndex, long /*maxNumberOfSamples*/, long* numberOfSamples,
                     short* sampleFlags) {
  constexpr const char* kCall = "GetMediaSample";
  // Cleared before any check, so that each failing return below leaves a size and a count of 0
  // behind.
  if (size) *size = 0;
  if (numberOfSamples) *numberOfSamples = 0;
  if (!m) return detail::NoMedia(kCall);
  if (!dataOut) return detail::SetMoviesError(nilHandleErr, "GetMediaSample: no data handle");
  // The lookup yields a 0-based index, or nothing when no sample covers the time. The requested
  // time may fall inside a sample, so the caller learns the sample's own time from sampleTime and
  // should not assume it equals the one asked for.
  const auto s = m->samples.covering(time);
  if (!s) return detail::SetMoviesError(timeNotInMedia, "GetMediaSample: time " + std::to_string(time));
  return ReadSample(kCall, m, *s, dataOut, maxSizeToGrow, size, sampleTime, durationPerSample, sampleDescriptionH,
                    sampleDescriptionIndex, numberOfSamples, sampleFlags);
}

OSErr GetMediaSampleByNumber(Media m, long logicalSampleNum, Handle dataOut, long maxSizeToGrow, long* size,
                             TimeValue* sampleTime, TimeValue* durationPerSample,
                             SampleDescriptionHandle sampleDescriptionH, long* sampleDescriptionIndex,
                             short* sampleFlags) {
  constexpr const char* kCall = "GetMediaSampleByNumber";
  if (size) *size = 0;
  if (!m) return detail::NoMedia(kCall);
  if (!dataOut) return detail::SetMoviesError(nilHandleErr, "GetMediaSampleByNumber: no data handle");
  // Sample numbers run from 1 to the sample count, so a media without samples refuses every
  // number. The lower bound is tested first, which keeps a negative number from reaching the
  // unsigned cast.
  if (logicalSampleNum < 1 || static_cast<std::uint64_t>(logicalSampleNum) > m->samples.sampleCount())
    return detail::SetMoviesError(invalidSampleNum, "GetMediaSampleByNumber: sample " +
                                                        std::to_string(logicalSampleNum) + " of " +
                                                        std::to_string(m->samples.sampleCount()));
  // Number 1 becomes index 0. This call has no numberOfSamples parameter, hence the null, which
  // ReadSample skips.
  return ReadSample(kCall, m, static_cast<std::uint64_t>(logicalSampleNum - 1), dataOut, maxSizeToGrow, size,
                    sampleTime, durationPerSample, sampleDescriptionH, sampleDescriptionIndex, nullptr, sampleFlags);
}

}  // namespace qt
