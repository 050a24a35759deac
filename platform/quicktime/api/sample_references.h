// Samples added by reference instead of by value: the movie records where their bytes are, and
// they are copied only when the movie is written. A media made with a data reference of type
// SuppliedDataHandlerSubType has its bytes in files that only the caller knows (still images of a
// sequence, say); its sample offsets are the caller's own, and a SampleDataSupplier says, while
// the movie is flattened, which file holds each range. Each byte is then read once, from its own
// file, straight into the movie file.
#pragma once

#include <cstdint>
#include <string>

#include "mov2dpx/platform/quicktime/core/sample_descriptions.h"
#include "mov2dpx/platform/quicktime/core/status_codes.h"
#include "mov2dpx/platform/quicktime/core/types.h"

namespace qt {

// The data reference type of samples whose files the caller supplies (NewTrackMedia; the handle
// may be null, its contents are not read).
inline constexpr OSType SuppliedDataHandlerSubType = FOUR_CHAR_CODE("supl");

// Where a range of supplied bytes lies: `size` bytes at `offset` of the file at `path`.
struct SuppliedDataPlace {
  std::string path;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

class SampleDataSupplier {
 public:
  virtual ~SampleDataSupplier() = default;
  // For the supplied bytes from `offset` on (the offsets given to AddMediaSampleReference), of
  // which `wanted` are needed next: the file holding the first of them, and how many follow there
  // (1 to wanted). Any status but noErr ends the write, which then leaves no file and returns it.
  virtual OSErr locateSuppliedData(std::uint64_t offset, std::uint64_t wanted, SuppliedDataPlace* place) = 0;
};

// Adds numberOfSamples samples whose `size` bytes in all (size / numberOfSamples each, which must
// divide evenly) lie one after the other from dataOffset in the data reference that the
// description names (its index 0: the media's first), each lasting durationPerSample. Nothing is
// read now; the bytes are checked when the movie is written. Needs BeginMediaEdits.
OSErr AddMediaSampleReference(Media m, long dataOffset, unsigned long size, TimeValue durationPerSample,
                              SampleDescriptionHandle sampleDescriptionH, long numberOfSamples, short sampleFlags,
                              TimeValue* sampleTime);

// FlattenMovieDataToDataRef for a movie with supplied samples, whose bytes `supplier` locates.
// The flags are those of FlattenMovieDataToDataRef; the result is the status alone (the movie
// written is not opened). The file appears whole at the reference's path or not at all.
OSErr FlattenMovieWithSuppliedData(Movie m, SampleDataSupplier& supplier, long movieFlattenFlags, Handle dataRef,
                                   OSType dataRefType, OSType creator, long createMovieFileFlags);

}  // namespace qt
