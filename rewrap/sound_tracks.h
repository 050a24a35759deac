// WAV files muxed into the rewrapped movie as sound tracks: each file's PCM as it is (sowt, in24,
// in32, fl32, fl64 little-endian, raw for 8-bit), its channel mask as a 'chan' layout, and an edit
// that places it by its bext time reference against the sequence's first timecode: a file that
// starts later waits in an empty edit, one that starts earlier is cut to the first frame. Its
// samples are referenced, not read: they are copied once, straight from the file, when the movie
// is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/wav_reader.h"
#include "platform/quicktime/api/movies.h"
#include "rewrap/rewrap_plan.h"

namespace rewrap {

struct SoundInput {
  std::string path;
  audio::WavFileInfo wav;
};

// Each file's layout; false with the path and the reason when one is not a WAV file of PCM.
bool ReadSoundInputs(const std::vector<std::string>& paths, std::vector<SoundInput>* out, std::string* problem);

// Supplied-data offsets of sound input k: from SoundOffsetBase(k), one after the other, above the
// frames' (frame index << 32, below 2^61 for the sequences that have sound) and below the 2^62
// the movie services take.
inline constexpr int kSoundInputShift = 55;
inline constexpr std::uint64_t kSoundOffsets = std::uint64_t{1} << 61;
inline constexpr std::uint64_t kMaxFramesWithSound = std::uint64_t{1} << 29;
inline std::uint64_t SoundOffsetBase(std::size_t k) { return kSoundOffsets + (std::uint64_t{k} << kSoundInputShift); }

// The samples of the first frame's timecode since midnight at a rate; 0 without a start.
std::uint64_t SequenceStartSamples(const RewrapPlan& plan, qt::TimeScale scale, qt::TimeValue frameDuration,
                                   std::uint32_t rate);

// Adds a track per input to the movie (time scale `scale`, frames of `frameDuration`); noErr, or
// the status with *problem.
qt::OSErr AddSoundTracks(qt::Movie movie, const RewrapPlan& plan, qt::TimeScale scale, qt::TimeValue frameDuration,
                         const std::vector<SoundInput>& inputs, std::string* problem);

}  // namespace rewrap
