// Where a sample's bytes are, and reading them: from the media's unsaved bytes when the sample was
// added and not stored yet, otherwise from the file its data reference names, bounded by that
// file's size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/quicktime/model/movie.h"

namespace qt::engine {

// Reads `n` bytes of a sample (n <= info.size) into out with one read.
Status ReadSampleData(const MediaRecord& media, const SampleInfo& info, std::uint8_t* out, std::size_t n);

}  // namespace qt::engine
