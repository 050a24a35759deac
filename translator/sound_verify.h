// Verify of the sound: whether the WAV files a conversion with --audio wrote still hold the
// movie's sound as it wrote them. The same files are planned (names, the stretch of the frames'
// time), each is looked for, its chunks walked with every size checked against the file, its
// format and length held against the movie's, and its samples compared with the movie's sound
// read again, in bounded pieces; the first sample that differs is told (its frame and channel).
#pragma once

#include <functional>
#include <string>

#include "movie/MyMovie.h"
#include "translator/frame_plan.h"
#include "translator/sequence_verify.h"
#include "translator/translation_options.h"

namespace translator {

// Every fault of the sound files of the plan's range; the number of files checked.
int VerifySoundFiles(MyMovie& movie, const FramePlan& plan, AudioOutput mode,
                     const std::function<void(const Fault&)>& onFault);

}  // namespace translator
