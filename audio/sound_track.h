// A movie's sound tracks as a WAV file takes them: what each holds (codec, rate, channels, form,
// layout), and a reader of a stretch of movie time as WAV frames. The reader walks the track's
// edits: the sound an edit shows where it shows it, silence where no edit shows sound (an empty
// edit, a track that starts later or ends sooner) or the media has none, and nothing of what no
// edit shows (a track that starts earlier is cut). It reads in bounded pieces, so a track of hours
// takes the memory of one piece.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/channel_layout.h"
#include "audio/compressed_sound.h"
#include "audio/sound_form.h"
#include "platform/quicktime/api/movies.h"

namespace audio {

struct SoundTrack {
  qt::Track track = nullptr;
  qt::Media media = nullptr;
  int number = 0;  // 1-based among the movie's sound tracks: the A1 of its file's name
  long trackID = 0;
  bool enabled = true;
  qt::SoundDescriptionInfo description;
  std::optional<PcmFormat> pcm;  // none: the sound cannot be copied (problem says why)
  std::string problem;
  ChannelLayout layout;
  std::uint32_t sampleRate = 0;  // whole frames a second, as a WAV file has it
  std::uint64_t mediaFrames = 0;
  // Compressed sound decoded by `decoders` into the form of its source (pcm then says so: 24-bit
  // integers, or 32-bit float or integers for a lossless source of such samples); none for PCM.
  const codec::SoundDecoderFactory* decoders = nullptr;
  std::optional<codec::SoundStreamDescription> stream;
  codec::PcmFormat decodedForm = codec::PcmFormat::kSigned24;
  bool lossy = false;  // the decoded sound is the codec's rounding of its source (SoundDecoderFactory::lossy)
  double seconds = 0;  // the track's duration in movie time

  std::string codecText() const;
};

// Every sound track of the movie, in track order; compressed ones that `decoders` decodes (may be
// null: none) get the PCM form of their decoded sound.
std::vector<SoundTrack> SoundTracksOf(qt::Movie movie, const codec::SoundDecoderFactory* decoders = nullptr);

// Whether a track's sound is compressed (needs decoders to be written).
bool IsCompressed(const SoundTrack& track);

// The WAV frames from movie time `start` / `scale` seconds for `frames` frames at the track's
// rate; `scale` is the movie's time scale or a multiple of it, so that a frame's exact start
// between two ticks of movie time can be told. Only for a track with a PCM form.
class SoundReader {
 public:
  SoundReader(const SoundTrack& track, qt::TimeScale movieScale, std::int64_t scale, std::int64_t start,
              std::uint64_t frames);

  // The next piece, at most maxFrames frames in the WAV form, into out (resized); false at the end
  // or on failure (error() is then not empty).
  bool next(std::vector<std::uint8_t>* out, std::uint64_t maxFrames);
  const std::string& error() const { return error_; }
  std::uint64_t framesLeft() const { return total_ - position_; }

 private:
  // A stretch of the output: sound from media frame mediaFrame on, or silence (mediaFrame < 0
  // and fromMedia false).
  struct Segment {
    std::uint64_t start = 0;
    std::uint64_t count = 0;
    bool fromMedia = false;
    std::int64_t mediaFrame = 0;
  };
  bool readMedia(std::uint64_t mediaFrame, std::uint64_t count, std::uint8_t* to);
  std::unique_ptr<DecodedFrames> decoded_;

  const SoundTrack& track_;
  std::vector<Segment> segments_;
  std::size_t segment_ = 0;
  std::uint64_t total_ = 0;
  std::uint64_t position_ = 0;
  std::string error_;
};

// Frames at `rate` in `duration` / `scale` seconds, rounded to the nearest.
std::uint64_t FramesIn(std::int64_t duration, std::int64_t scale, std::uint32_t rate);

}  // namespace audio
