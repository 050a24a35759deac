// Where a sample's bytes are, and reading them: from the media's unsaved bytes when the sample was
// added and not stored yet, otherwise from the file its data reference names, bounded by that
// file's size. Locating comes first, so that a caller allocates for a sample only once it is known
// to be there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/quicktime/model/movie.h"

namespace qt::engine {

struct SampleSource {
  const File* file = nullptr;            // the data file, or
  const std::uint8_t* memory = nullptr;  // the sample's first byte in the unsaved bytes
  std::uint64_t offset = 0;              // in the file
};

// Finds the sample's bytes and checks that all of them are there.
Status LocateSampleData(const MediaRecord& media, const SampleInfo& info, SampleSource* out);
// Reads the first n bytes of a located sample into out, with one read.
Status ReadSampleData(const SampleSource& source, std::uint8_t* out, std::size_t n);

}  // namespace qt::engine
