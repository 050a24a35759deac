// The samples of a fragmented movie (a movie atom with mvex, then moof/mdat pairs, as cameras,
// streaming recorders and ffmpeg's -movflags frag_keyframe+empty_moov write them): the movie
// fragments are read in file order into the sample tables of the movie atom's tracks, as if those
// tables had indexed the samples from the start, so that nothing above the reader knows a movie was
// fragmented. The mvex that announced the fragments is taken out of the movie atom: written again,
// the movie is a plain one.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/quicktime/atoms/container_atoms.h"
#include "platform/quicktime/atoms/top_level_atoms.h"
#include "platform/quicktime/io/file.h"

namespace qt::engine {

// Adds the samples of the file's moof atoms to `moov`. Without an mvex the movie is not fragmented
// and `moov` stays as it is. Fragments the file cannot hold, counts that do not fit, offsets that
// wrap and tracks that do not exist fail with their atom named.
Status AddFragmentSamples(const File& file, std::uint64_t fileSize, const std::vector<TopLevelAtom>& fragments,
                          MovieAtom& moov);

}  // namespace qt::engine
