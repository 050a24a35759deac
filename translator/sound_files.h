// A movie's sound as the translator writes it beside the frames: which WAV files (one per sound
// track, or one per channel), the stretch of movie time they cover (from the first frame written
// to the end of the last, so that a sample of the WAV falls where its picture does), their bext
// time reference (the samples since midnight of the first frame's timecode), and the writing, in
// bounded pieces.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound_track.h"
#include "audio/wav_writer.h"
#include "movie/MyMovie.h"
#include "pipeline/file_sink.h"
#include "timecode/timecode.h"
#include "translator/frame_plan.h"
#include "translator/translation_options.h"

namespace translator {

struct SoundFile {
  std::size_t track = 0;                 // index into the movie's sound tracks
  std::optional<std::uint32_t> channel;  // 0-based; none: every channel
  std::string path;
};

// The movie time the WAV files cover, and the timecode of its start.
struct SoundSpan {
  qt::TimeScale movieScale = 0;
  // The unit of the times below: 1/scale seconds, scale a multiple of the movie's time scale
  // (times by the video's time scale, which tells a frame's start exactly between movie ticks).
  std::int64_t scale = 0;
  std::int64_t start = 0;     // when the first frame written is shown
  std::int64_t duration = 0;  // from then to the end of the last
  // The first frame's timecode, counted as its track counts it; none without a timecode track
  // (the time reference then counts from movie time 0).
  std::optional<timecode::Timecode> timecode;
};

// The files a movie's sound gives under a mode, named from the plan's folder and stem.
std::vector<SoundFile> PlanSoundFiles(const std::vector<audio::SoundTrack>& tracks, AudioOutput mode,
                                      const FramePlan& plan);

// The span of the plan's range of frames (presented: the frames are the pictures in display order).
SoundSpan SoundSpanOf(MyMovie& movie, const FramePlan& plan);

// The bext time reference of the span's start at a rate.
std::uint64_t TimeReferenceOf(const SoundSpan& span, std::uint32_t sampleRate);

// Writes the files of one track; "" when every one is whole, otherwise why not (the path and the
// system's reason); a file not finished is not left. observerFor gives each file's observer of
// its bytes (may give none). A stop raised ends the writing between two pieces ("stopped").
std::string WriteSoundTrack(const audio::SoundTrack& track, const std::vector<SoundFile>& files,
                            const SoundSpan& span, const std::string& moviePath,
                            const std::function<audio::WavBytesObserver(const SoundFile&)>& observerFor,
                            const std::atomic<bool>* stop = nullptr);

// What the translator keeps of a movie's sound between planning and writing.

// The sound's files frames written meanwhile: with more than one writer the sound is written by a
// thread of its own while the frames go to the pool, so it never holds a frame back.
class SoundWriting {
 public:
  SoundWriting() = default;
  ~SoundWriting();  // waits for the thread
  SoundWriting(const SoundWriting&) = delete;
  SoundWriting& operator=(const SoundWriting&) = delete;
  // Runs `write` on a thread of its own (inOwnThread) or at wait() on the caller's.
  void start(std::function<std::string()> write, bool inOwnThread);
  // The failure reason of the writing ("" when every file is whole).
  std::string wait();

 private:
  std::function<std::string()> write_;
  std::string result_;
  std::thread thread_;
};

// What the translator keeps of a movie's sound between planning, writing and telling.
struct SoundPlan {
  std::vector<audio::SoundTrack> tracks;
  std::vector<SoundFile> files;
  SoundSpan span;
  std::vector<std::unique_ptr<pipeline::WriteObserver>> observers;  // one a file; null for none
  std::atomic<bool> stop{false};
  SoundWriting writing;  // last: its thread uses the fields above
};

}  // namespace translator
