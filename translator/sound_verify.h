// Verify of the sound: whether the WAV files a conversion with --audio wrote still hold the
// movie's sound as it wrote them. The same files are planned (names, the stretch of the frames'
// time), each is looked for, its chunks walked with every size checked against the file, its
// format and length held against the movie's, and its samples compared with the movie's sound
// read again, in bounded pieces; the first sample that differs is told (its frame and channel).
// Compressed sound is decoded again as the conversion decoded it: a lossless codec's samples are
// held exactly, a lossy one's within one step of their 24 bits (its decode, computed in floating
// point, may round otherwise in another build of the decoder).
#pragma once

#include <functional>
#include <string>

#include "movie/MyMovie.h"
#include "translator/frame_plan.h"
#include "translator/sequence_verify.h"
#include "translator/translation_options.h"

namespace translator {

// Every fault of the sound files of the plan's range; the number of files checked.
// Compressed tracks are decoded by what soundDecoders gives (asked only for them; may be empty).
int VerifySoundFiles(MyMovie& movie, const FramePlan& plan, AudioOutput mode,
                     const std::function<const codec::SoundDecoderFactory*(std::string* why)>& soundDecoders,
                     const std::function<void(const Fault&)>& onFault);

}  // namespace translator
