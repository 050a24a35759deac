// Flattening: a self-contained copy of a movie in a new file, written whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/quicktime/model/movie.h"
#include "platform/quicktime/storage/supplied_data.h"

namespace qt::engine {

// A self-contained copy of the movie at `path`: every sample copied, every data reference a
// self-reference, co64 wherever an offset passes 4 GiB. Supplied samples are copied from where
// `supplied` says they are.
Status FlattenMovie(const MovieRecord& movie, const std::string& path, bool moovFirst, bool deleteExisting,
                    OSType creator, const SuppliedDataLocator& supplied = {});

// The movie atom as the movie now stands (new samples at their places in memory), for measuring.
std::vector<std::uint8_t> MovieAtomBytes(const MovieRecord& movie);

}  // namespace qt::engine
