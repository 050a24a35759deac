// GetMediaSampleLocation: where one sample's bytes are, checked and not read, for a caller that
// copies a large sample in pieces (or lets the kernel copy it) instead of reading it whole.
// GetMediaSampleRunLocation: the same for a run of samples of one chunk, which sound is read in.
#include <algorithm>

#include "platform/quicktime/api/call_support.h"
#include "platform/quicktime/api/movies.h"
#include "platform/quicktime/model/movie.h"
#include "platform/quicktime/model/sample_data.h"

namespace qt {

// Sample numbers are counted from 1. The size comes from the sample table, while fd, memory and
// offset come from LocateSampleData, so a caller must take the offset together with the source it
// was given with.
OSErr GetMediaSampleLocation(Media m, long logicalSampleNum, MediaSampleLocation* out) {
  constexpr const char* kCall = "GetMediaSampleLocation";
  // This is tested first because the location is cleared right after it. From there on, each
  // failure leaves a default location and not one from an earlier call.
  if (!out) return detail::BadArgument(kCall, "no place for the location");
  *out = MediaSampleLocation{};
  if (!m) return detail::NoMedia(kCall);
  // The test for less than 1 is needed on its own: 0 would pass the comparison with the count and
  // then become index -1, a huge unsigned number.
  if (logicalSampleNum < 1 || static_cast<std::uint64_t>(logicalSampleNum) > m->samples.sampleCount())
    return detail::SetMoviesError(invalidSampleNum, std::string(kCall) + ": sample " +
                                                        std::to_string(logicalSampleNum) + " of " +
                                                        std::to_string(m->samples.sampleCount()));
  const engine::SampleInfo info = m->samples.sample(static_cast<std::uint64_t>(logicalSampleNum - 1));
  engine::SampleSource source;
  // On failure the status keeps its own text and gets the call and the sample number put in front,
  // so the message tells which sample was asked for.
  if (engine::Status st = engine::LocateSampleData(*m, info, &source); !st) {
    st.where = std::string(kCall) + ": sample " + std::to_string(logicalSampleNum) + ": " + st.where;
    return detail::SetMoviesError(st);
  }
  // A source with no file gives fd -1, which no open file has. The descriptor belongs to the
  // source's file object and is not duplicated here.
  out->fd = source.file ? source.file->fd() : -1;
  out->memory = source.memory;
  out->offset = source.offset;
  out->size = info.size;
  return detail::SetMoviesError(noErr);
}

OSErr GetMediaSampleRunLocation(Media m, long logicalSampleNum, std::uint64_t bytesPerSample, std::uint64_t maxSamples,
                                MediaSampleLocation* out, std::uint64_t* samplesInRun) {
  constexpr const char* kCall = "GetMediaSampleRunLocation";
  // Both outputs are required, since a location without its sample count would not tell the caller
  // where the next run begins.
  if (!out || !samplesInRun) return detail::BadArgument(kCall, "no place for the location");
  *out = MediaSampleLocation{};
  *samplesInRun = 0;
  if (!m) return detail::NoMedia(kCall);
  const std::uint64_t count = m->samples.sampleCount();
  if (logicalSampleNum < 1 || static_cast<std::uint64_t>(logicalSampleNum) > count)
    return detail::SetMoviesError(invalidSampleNum, std::string(kCall) + ": sample " +
                                                        std::to_string(logicalSampleNum) + " of " +
                                                        std::to_string(count));
  // A run of 0 samples would succeed without moving forward, and a caller that adds samplesInRun
  // to its position would loop forever.
  if (maxSamples == 0) return detail::BadArgument(kCall, "a run of no samples");
  const auto s = static_cast<std::uint64_t>(logicalSampleNum - 1);
  const auto& chunks = m->samples.chunks();
  // The last chunk starting at or before the sample; chunks are in sample order.
  const auto after = std::upper_bound(chunks.begin(), chunks.end(), s,
                                      [](std::uint64_t v, const engine::Chunk& c) { return v < c.firstSample; });
  // The search gives the chunk after the wanted one. If that is the first chunk, or there are no
  // chunks, stepping back would leave the list.
  if (after == chunks.begin())
    return detail::SetMoviesError(invalidSampleNum, std::string(kCall) + ": sample " +
                                                        std::to_string(logicalSampleNum) + " lies in no chunk");
  const engine::Chunk& chunk = *(after - 1);
  const std::uint64_t inChunk = s - chunk.firstSample;
  // The chunk found may end before the sample, for instance when the sample lies past the last
  // chunk's samples.
  if (inChunk >= chunk.sampleCount)
    return detail::SetMoviesError(invalidSampleNum, std::string(kCall) + ": sample " +
                                                        std::to_string(logicalSampleNum) + " lies in no chunk");
  // A run never crosses a chunk's end, as the next chunk may lie elsewhere. With a chunk of 10
  // samples from index 20, sample number 25 has index 24 and inChunk 4, so at most 10 - 4 = 6
  // samples are given.
  const std::uint64_t run = std::min<std::uint64_t>(chunk.sampleCount - inChunk, maxSamples);
  engine::SampleInfo info = m->samples.sample(s);
  std::uint64_t bytes = 0;
  // A nonzero bytesPerSample replaces the table's sizes for both the start and the length. With a
  // chunk at offset 1000, inChunk 4, 4 bytes per sample and a run of 6, the run starts at 1016 and
  // is 24 bytes long.
  if (bytesPerSample != 0) {
    // The samples lie one after the other from the chunk's start, each of the caller's size.
    if (inChunk > UINT64_MAX / bytesPerSample || run > UINT64_MAX / bytesPerSample ||
        chunk.offset > UINT64_MAX - inChunk * bytesPerSample)
      return detail::SetMoviesError(engine::Fail(engine::Error::sampleOutsideFile, kCall, "a run past 64 bits"));
    info.offset = chunk.offset + inChunk * bytesPerSample;
    bytes = run * bytesPerSample;
  } else {
    for (std::uint64_t k = 0; k < run; ++k) bytes += m->samples.sizeOf(s + k);
  }
  // The size in SampleInfo has 32 bits. A larger sum would be cut by the cast below, and a shorter
  // range than the one returned would be checked.
  if (bytes > UINT32_MAX)
    return detail::SetMoviesError(engine::Fail(engine::Error::sampleOutsideFile, kCall,
                                               "a run of " + std::to_string(bytes) + " bytes; ask for fewer samples"));
  info.size = static_cast<std::uint32_t>(bytes);
  engine::SampleSource source;
  // Here info describes the whole run as if it were one sample, so a single call checks all its
  // bytes.
  if (engine::Status st = engine::LocateSampleData(*m, info, &source); !st) {
    st.where = std::string(kCall) + ": samples " + std::to_string(logicalSampleNum) + "+" + std::to_string(run) +
               ": " + st.where;
    return detail::SetMoviesError(st);
  }
  out->fd = source.file ? source.file->fd() : -1;
  out->memory = source.memory;
  out->offset = source.offset;
  out->size = bytes;
  *samplesInRun = run;
  return detail::SetMoviesError(noErr);
}

}  // namespace qt
