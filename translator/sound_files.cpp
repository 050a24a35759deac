/*
 * Turns a range of planned picture frames into WAV files that cover the same stretch of time. The
 * range is first measured by when its pictures are shown, in integer units fine enough for both
 * the movie's and the video's time scale, and only then converted to sample counts. One track is
 * then read once over that span and its pieces are handed to each of its open files, whole or
 * split by channel. The job may run on a thread or be deferred to wait(), and its result may be
 * read only after wait() has joined or run it.
 */
#include "translator/sound_files.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "audio/broadcast_chunks.h"
#include "audio/pcm_samples.h"
#include "audio/wav_writer.h"
#include "platform/foundation/file_check.h"
#include "platform/foundation/path.h"
#include "platform/quicktime/handlers/timecode_math.h"
#include "translator/no_clobber.h"

namespace translator {
namespace {

// Frames read and written at a time: a second or so of 8-channel sound, whatever the track's length.
constexpr std::uint64_t kPieceFrames = 1u << 16;

// When the picture at a position of the plan is shown, in units of movie scale x video scale:
// an edit shows a media time at trackStart + (t - mediaTime) x movie scale / video scale exactly.
std::int64_t shownAt(MyMovie& movie, const FramePlan& plan, std::int32_t position, bool end,
                     const std::vector<qt::TrackEdit>& edits, std::int64_t movieScale, std::int64_t videoScale) {
  const PlannedFrame f = plan.at(position);
  if (f.movieTime >= 0) {
    // A shown frame: the edit list's own times, to the next frame shown or by the average.
    std::int64_t t = f.movieTime;
    // A frame ends where the next planned one begins, so a held picture keeps its full length. The
    // plan's last frame has no successor and gets the average duration, at least one tick: shown
    // at 1000 with an average of 25, it ends at 1025.
    if (end) {
      t = position + 1 < plan.sequenceLength() ? plan.at(position + 1).movieTime
                                               : t + std::max<qt::TimeValue>(1, movie.avgMovieFrameDuration());
    }
    return t * videoScale;
  }
  long sample = 0;
  qt::TimeValue displayTime = -1;
  qt::TimeValue duration = 0;
  qt::MediaDisplayIndexToSampleNum(movie.videoMedia(), static_cast<long>(position) + 1, &sample, &displayTime,
                                   &duration);
  if (displayTime >= 0) {
    for (const qt::TrackEdit& e : edits) {
      // Passes over empty edits, which have a negative media time, edits not played at normal
      // speed (0x10000 is 1.0 in 16.16 fixed point), and edits that begin after this picture.
      if (e.mediaTime < 0 || e.rate != 0x10000 || displayTime < e.mediaTime) continue;
      // Media ticks times the movie scale and movie ticks times the video scale are the same unit,
      // so nothing is rounded. With scales 600 and 24000, a picture at media time 1001 lies 600600
      // units into an edit from 0, which is between movie ticks 25 and 26.
      const std::int64_t offset = (displayTime - e.mediaTime) * movieScale;
      if (offset >= e.duration * videoScale) continue;
      return e.trackStart * videoScale + offset + (end ? static_cast<std::int64_t>(duration) * movieScale : 0);
    }
  }
  // A sample no edit shows: where it would be at the movie's average frame duration.
  const std::int64_t at = static_cast<std::int64_t>(movie.firstFrameMovieStartTime()) +
                          static_cast<std::int64_t>(position + (end ? 1 : 0)) * movie.avgMovieFrameDuration();
  return at * videoScale;
}

std::string today(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32] = {};
  std::strftime(text, sizeof text, format, &local);
  return text;
}

}  // namespace

std::vector<SoundFile> PlanSoundFiles(const std::vector<audio::SoundTrack>& tracks, AudioOutput mode,
                                      const FramePlan& plan) {
  std::vector<SoundFile> files;
  if (mode == AudioOutput::none) return files;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const std::string stem = plan.stem() + "_A" + std::to_string(tracks[i].number);
    // A track with no channels gets a single file even in the per-channel mode, since the loop
    // below would give it none and the track would drop out of the plan unnoticed.
    if (mode == AudioOutput::wav || tracks[i].description.channels == 0) {
      files.push_back({i, std::nullopt, ns::StringByAppendingPathComponent(plan.folder(), stem + ".wav")});
      continue;
    }
    for (std::uint32_t c = 0; c < tracks[i].description.channels; ++c)
      files.push_back(
          {i, c, ns::StringByAppendingPathComponent(plan.folder(), stem + "_C" + std::to_string(c + 1) + ".wav")});
  }
  return files;
}

SoundSpan SoundSpanOf(MyMovie& movie, const FramePlan& plan) {
  SoundSpan span;
  span.movieScale = qt::GetMovieTimeScale(movie.movie());
  const std::int64_t videoScale = movie.videoMedia() ? qt::GetMediaTimeScale(movie.videoMedia()) : 0;
  // Leaving here keeps scale, start and duration at zero and the timecode unset, although
  // movieScale may already be filled in.
  if (plan.count() <= 0 || movie.videoTrack() == nullptr || span.movieScale <= 0 || videoScale <= 0) return span;
  span.scale = span.movieScale * videoScale;
  std::vector<qt::TrackEdit> edits;
  qt::GetTrackEdits(movie.videoTrack(), &edits);
  const std::int32_t first = plan.first();
  const std::int32_t last = plan.first() + plan.count() - 1;
  span.start = shownAt(movie, plan, first, false, edits, span.movieScale, videoScale);
  const std::int64_t end = shownAt(movie, plan, last, true, edits, span.movieScale, videoScale);
  // Clamped because the length goes on to become an unsigned count of sound frames.
  span.duration = std::max<std::int64_t>(0, end - span.start);
  // The label of the first frame: looked up at the first tick of movie time inside it.
  qt::TimeCodeDef def{};
  qt::TimeCodeRecord rec{};
  // The division rounds up. With a start of 600600 and a video scale of 24000 it gives tick 26;
  // rounding down would give 25, just before the picture begins, where the label may still be the
  // previous frame's.
  if (movie.hasTimeCodeTrack() && movie.timecodeMedia() != nullptr &&
      movie.getTimeCodeAtTime(static_cast<qt::TimeValue>((span.start + videoScale - 1) / videoScale), &def, &rec) == qt::noErr) {
    long frame = 0;
    // The definition's own counting (its labels a second, drop-frame), as the frames' headers get it.
    if (def.numFrames > 0 &&
        qt::TCTimeCodeToFrameNumber(qt::GetMediaHandler(movie.timecodeMedia()), &def, &rec, &frame) == qt::noErr)
      span.timecode = timecode::Timecode(timecode::Rate{def.fTimeScale, def.frameDuration}, qt::CountingOf(def), frame);
  }
  return span;
}

// A timecode of 01:00:00:00 at 24/1 gives 172800000 samples at 48000 Hz. Without one, a start of
// 600600 in a scale of 14400000 gives 2002.
std::uint64_t TimeReferenceOf(const SoundSpan& span, std::uint32_t sampleRate) {
  if (span.timecode) return audio::SamplesSinceMidnight(*span.timecode, sampleRate);
  return audio::FramesIn(span.start, span.scale, sampleRate);
}

std::string WriteSoundTrack(const audio::SoundTrack& track, const std::vector<SoundFile>& files,
                            const SoundSpan& span, const std::string& moviePath,
                            const std::function<audio::WavBytesObserver(const SoundFile&)>& observerFor,
                            const std::atomic<bool>* stop) {
  if (!track.pcm) return "its sound track " + std::to_string(track.number) + " cannot be copied: " + track.problem;
  const audio::PcmFormat& pcm = *track.pcm;
  const std::uint32_t rate = track.sampleRate;
  // The same count goes to the writers when they open and to the reader below, so the length
  // announced and the sound delivered must both come from here.
  const std::uint64_t frames = audio::FramesIn(span.duration, span.scale, rate);

  audio::BroadcastFacts facts;
  facts.date = today("%Y-%m-%d");
  facts.time = today("%H:%M:%S");
  facts.sampleRate = rate;
  facts.timeReference = TimeReferenceOf(span, rate);
  if (span.timecode) {
    // Labels a second as the ratio the timecode counts in: 24/1, 30000/1001 (a rate that is not a
    // whole number of frames is the NTSC one of its labels, however the track's scale writes it).
    const timecode::Rate r = span.timecode->rate();
    const auto labels = static_cast<std::uint32_t>(span.timecode->counting().labels);
    // 30000 % 1001 leaves 971, so 30 labels become 30000/1001, and 2997/100 gives the same ratio;
    // 2400/100 divides evenly and stays 24/1. The test on den keeps the remainder from dividing by
    // zero.
    const bool ntsc = r.den > 0 && r.num % r.den != 0;
    facts.timecodeRateNumerator = ntsc ? labels * 1000 : labels;
    facts.timecodeRateDenominator = ntsc ? 1001 : 1;
    facts.dropFrame = span.timecode->dropFrame();
  }
  const std::string movieName = ns::LastPathComponent(moviePath);

  // The file pointer refers into the caller's list, which must not change while this runs. Any
  // early return destroys the writers still open, so removing unfinished files rests on their
  // destructor.
  struct Output {
    const SoundFile* file;
    audio::WavWriter writer;
  };
  std::vector<std::unique_ptr<Output>> outputs;
  const audio::SoundForm wavForm = audio::WavFormOf(pcm.form);
  for (const SoundFile& f : files) {
    auto out = std::make_unique<Output>();
    out->file = &f;
    audio::WavFormat format;
    format.form = wavForm;
    format.sampleRate = rate;
    audio::BroadcastFacts mine = facts;
    mine.description = WavDescriptionStart(movieName) + std::to_string(track.number);
    if (f.channel) {
      format.channels = 1;
      // The layout must hold a name and a speaker for this channel: at() throws otherwise.
      const std::string& name = track.layout.names.at(*f.channel);
      format.channelMask = track.layout.speakers.at(*f.channel);
      mine.description += " channel " + std::to_string(*f.channel + 1) + " (" + name + ")";
      mine.trackName = name;
    } else {
      format.channels = pcm.channels;
      format.channelMask = track.layout.mask;
      mine.description += " (" + track.layout.namesText() + ")";
    }
    const std::vector<audio::WavChunk> chunks = {{{'b', 'e', 'x', 't'}, audio::BextChunkBody(mine)},
                                                 {{'i', 'X', 'M', 'L'}, audio::IxmlChunkBody(mine, format.channels)}};
    // Cleared so that a failure which sets no errno is reported as EIO and not with the reason of
    // some earlier call.
    errno = 0;
    if (!out->writer.open(f.path, format, chunks, frames, audio::kRiffSizeLimit, observerFor ? observerFor(f) : audio::WavBytesObserver{}))
      return "could not create " + f.path + ": " + ns::SystemErrorText(errno != 0 ? errno : EIO);
    outputs.push_back(std::move(out));
  }

  audio::SoundReader reader(track, span.movieScale, span.scale, span.start, frames);
  std::vector<std::uint8_t> piece;
  std::vector<std::uint8_t> channel;
  while (reader.next(&piece, kPieceFrames)) {
    // Looked at only while pieces remain: a stop raised after the last one lets the files be
    // finished.
    if (stop && stop->load()) return "stopped";
    for (auto& out : outputs) {
      std::span<const std::uint8_t> bytes = piece;
      if (out->file->channel) {
        // The buffer is shared by the outputs and refilled for each, so its bytes must be appended
        // before the next one's turn. 65536 frames of 8-channel 24-bit sound are 1572864 bytes, of
        // which one channel takes 196608.
        channel.resize(piece.size() / pcm.channels);
        audio::TakeChannel(piece, pcm.form.bytesPerSample(), pcm.channels, *out->file->channel, channel.data());
        bytes = channel;
      }
      errno = 0;
      if (!out->writer.append(bytes))
        return "could not write " + out->file->path + ": " + ns::SystemErrorText(errno != 0 ? errno : EIO);
    }
  }
  // The reader's loop ends the same way on failure as at the end of the sound, so this must come
  // before finish(), or a short file would be completed as if whole.
  if (!reader.error().empty()) return "its sound track " + std::to_string(track.number) + ": " + reader.error();
  for (auto& out : outputs) {
    errno = 0;
    if (!out->writer.finish())
      return "could not write " + out->file->path + ": " + ns::SystemErrorText(errno != 0 ? errno : EIO);
  }
  return {};
}

// Destroying a std::thread that is still joinable ends the program. A deferred write that was
// never waited for is simply not run.
SoundWriting::~SoundWriting() {
  if (thread_.joinable()) thread_.join();
}

void SoundWriting::start(std::function<std::string()> write, bool inOwnThread) {
  if (inOwnThread) {
    // The thread writes result_ through this, so the object must stay in place until the join.
    // Starting again before wait() would assign over a joinable thread, which ends the program.
    thread_ = std::thread([this, write = std::move(write)] { result_ = write(); });
  } else {
    write_ = std::move(write);
  }
}

std::string SoundWriting::wait() {
  if (thread_.joinable()) thread_.join();
  // Set only for a deferred write. Clearing it afterwards makes a second wait() return the same
  // result instead of writing the files again.
  if (write_) {
    result_ = write_();
    write_ = nullptr;
  }
  return result_;
}

}  // namespace translator
