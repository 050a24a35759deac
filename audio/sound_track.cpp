/*
 * Lists a movie's sound tracks with the form of their samples, and reads a track's sound as its
 * edits play it, in WAV form. SoundTracksOf() fills a SoundTrack for each track, with either pcm
 * set or a problem telling why it cannot be copied. SoundReader's constructor turns the edits into
 * segments of output frames, some from the media and some silent. next() then walks the segments
 * forward through position_ and segment_, and readMedia() fetches either stored samples or decoded
 * ones. Once error_ is set, next() gives nothing more.
 */
#include "audio/sound_track.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "audio/pcm_samples.h"
#include "dpx/sample_form.h"
#include "platform/foundation/file_descriptor.h"

namespace audio {
namespace {

// Products such as media time * rate * scale can pass 64 bits, so they are kept whole until the
// one division at the end.
__extension__ using i128 = __int128;  // exact products of times, scales and rates

// Floor and ceiling of a / b for b > 0.
i128 floorDiv(i128 a, i128 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// C++ division rounds toward zero, so negatives need care: floorDiv(-7, 2) is -4, and ceilDiv(7,
// 2) is therefore 4.
i128 ceilDiv(i128 a, i128 b) { return -floorDiv(-a, b); }

// A compressed track the decoders take: its stream, and the decoded sound's form.
void describeCompressed(SoundTrack& t, const codec::SoundDecoderFactory* decoders, const std::string& problem) {
  if (decoders == nullptr) {
    t.problem = problem + ", decoded only where this build has sound decoders";
    return;
  }
  if (!decoders->canDecode(t.description.format)) {
    t.problem = problem + " that this build does not decode";
    return;
  }
  codec::SoundStreamDescription stream;
  stream.formatType = t.description.format;
  stream.sampleRate = static_cast<std::uint32_t>(std::lround(t.description.sampleRate));
  stream.channels = t.description.channels;
  // The object type is looked up for mp4a alone; for other formats it stays empty and the MPEG
  // audio branch is passed over.
  const std::optional<std::uint8_t> objectType = t.description.format == qt::FOUR_CHAR_CODE("mp4a")
                                                     ? ObjectTypeIndicationOf(t.description.esds)
                                                     : std::nullopt;
  if (objectType && IsMpegAudioObjectType(*objectType)) {
    // MP3 in mp4a (as .mp4 files carry it) is the same MP3 frames as '.mp3', without a set-up.
    stream.formatType = qt::FOUR_CHAR_CODE(".mp3");
    // The format asked about earlier was mp4a, so the changed one needs its own answer.
    if (!decoders->canDecode(stream.formatType)) {
      t.problem = problem + " (MPEG audio) that this build does not decode";
      return;
    }
  } else if (t.description.format == qt::FOUR_CHAR_CODE("mp4a")) {
    auto config = DecoderSpecificInfoOf(t.description.esds);
    if (!config) {
      t.problem = "its mp4a description has no decoder set-up (esds)";
      return;
    }
    stream.configuration = std::move(*config);
  } else if (t.description.format == qt::FOUR_CHAR_CODE("alac")) {
    if (t.description.alac.empty()) {
      t.problem = "its alac description has no decoder set-up (alac atom)";
      return;
    }
    stream.configuration = t.description.alac;
  }
  const qt::TimeScale scale = qt::GetMediaTimeScale(t.media);
  // A zero rate or channel count describes no sound, and the scale is a divisor in the frame count
  // below.
  if (stream.sampleRate == 0 || stream.channels == 0 || scale <= 0) {
    t.problem = problem + " of " + std::to_string(stream.channels) + " channels at " +
                std::to_string(stream.sampleRate) + " Hz";
    return;
  }
  // The decoder, opened on the set-up, tells what the source's samples are.
  std::string why;
  const std::optional<codec::PcmFormat> form = decoders->sourceForm(stream, &why);
  if (!form) {
    t.problem = problem + " that cannot be decoded: " + why;
    return;
  }
  // mediaFrames held the number of packets until here and is now replaced by PCM frames: a
  // duration of 300 at scale 600 and 48000 Hz gives 300 * 48000 / 600 = 24000. SoundReader puts
  // silence past that count.
  t.sampleRate = stream.sampleRate;
  // Decoded frames follow media time: as many as it lasts.
  t.mediaFrames = static_cast<std::uint64_t>(std::max<qt::TimeValue>(0, qt::GetMediaDuration(t.media))) *
                  t.sampleRate / static_cast<std::uint64_t>(scale);
  // The track keeps a plain pointer, and the reader uses it when it starts decoding, so the
  // factory must outlive the track's readers.
  t.decoders = decoders;
  // A filled stream is what makes readMedia() take the decoding path.
  t.stream = std::move(stream);
  t.decodedForm = *form;
  t.lossy = decoders->lossy(*t.stream);
  // These forms are little-endian and signed or float, so decoded bytes need no ToWavSamples()
  // pass.
  const SoundForm decoded = *form == codec::PcmFormat::kFloat32    ? SoundForm{32, SampleKind::floatingPoint, false}
                            : *form == codec::PcmFormat::kSigned32 ? SoundForm{32, SampleKind::signedInteger, false}
                                                                   : SoundForm{24, SampleKind::signedInteger, false};
  t.pcm = PcmFormat{decoded, t.description.channels, t.description.sampleRate};
}

void describe(SoundTrack& t, const codec::SoundDecoderFactory* decoders) {
  const long descriptions = qt::GetMediaSampleDescriptionCount(t.media);
  if (descriptions < 1) {
    t.problem = "it has no sound description";
    return;
  }
  qt::OwnedHandle desc = qt::NewHandle(0);
  qt::GetMediaSampleDescription(t.media, 1, desc.get());
  if (qt::GetMoviesError() != qt::noErr || qt::GetSoundDescriptionInfo(desc.get(), &t.description) != qt::noErr) {
    t.problem = "its sound description cannot be read";
    return;
  }
  // The layout is set before the checks that follow, so a track refused by them still tells its
  // channels.
  t.layout = ChannelLayoutOf(t.description.channelLayout, t.description.channels);
  PcmFormatResult pcm = PcmFormatOf(t.description);
  if (!pcm.format) {
    // Decoding is tried only for a codec outside the PCM table and with a single description, as
    // one decoder is opened with one set-up.
    if (!IsPcmCodec(t.description.format) && descriptions == 1) {
      describeCompressed(t, decoders, pcm.problem);
    } else {
      t.problem = pcm.problem;
    }
    return;
  }
  if (descriptions > 1) {
    // One WAV file has one form; a track whose samples change form would mix them.
    t.problem = "it has " + std::to_string(descriptions) + " sound descriptions";
    return;
  }
  // The rate is kept as an integer; the small tolerance lets through a whole number that carries
  // floating-point error.
  const double rounded = std::round(pcm.format->sampleRate);
  if (std::fabs(rounded - pcm.format->sampleRate) > 1e-6) {
    t.problem = "its rate of " + std::to_string(pcm.format->sampleRate) + " frames a second is not a whole number";
    return;
  }
  t.sampleRate = static_cast<std::uint32_t>(rounded);
  // Each sample one frame: the media's time counts frames (or a multiple of them).
  const qt::TimeScale scale = qt::GetMediaTimeScale(t.media);
  // A media without samples has no duration to check. Otherwise the first sample must last one
  // frame: duration 1 at scale 48000 and 48000 Hz passes, as does duration 2 at scale 96000, while
  // 1024 at scale 48000 does not.
  if (t.mediaFrames > 0) {
    qt::TimeValue time = 0;
    qt::TimeValue duration = 0;
    qt::SampleNumToMediaTime(t.media, 1, &time, &duration);
    if (scale <= 0 || static_cast<std::int64_t>(duration) * t.sampleRate != scale) {
      t.problem = "its samples are not one frame each (a sample lasts " + std::to_string(duration) + "/" +
                  std::to_string(scale) + " s at " + std::to_string(t.sampleRate) + " frames a second)";
      return;
    }
  }
  // Set only once every check has passed, because SoundReader takes a filled pcm as leave to read.
  t.pcm = pcm.format;
}

}  // namespace

std::string SoundTrack::codecText() const { return dpx::FourCCText(description.format); }

bool IsCompressed(const SoundTrack& track) { return !IsPcmCodec(track.description.format); }

std::vector<SoundTrack> SoundTracksOf(qt::Movie movie, const codec::SoundDecoderFactory* decoders) {
  std::vector<SoundTrack> tracks;
  if (movie == nullptr) return tracks;
  const qt::TimeScale movieScale = qt::GetMovieTimeScale(movie);
  // Track indexes start at 1, and a null track ends the list. Tracks that cannot be copied are
  // still listed, so number matches the movie's own order of sound tracks.
  for (long i = 1;; ++i) {
    qt::Track track = qt::GetMovieIndTrackType(movie, i, qt::SoundMediaType, qt::movieTrackMediaType);
    if (track == nullptr) break;
    SoundTrack t;
    t.track = track;
    t.media = qt::GetTrackMedia(track);
    t.number = static_cast<int>(i);
    t.trackID = qt::GetTrackID(track);
    t.enabled = qt::GetTrackEnabled(track);
    if (movieScale > 0) t.seconds = static_cast<double>(qt::GetTrackDuration(track)) / movieScale;
    if (t.media == nullptr) {
      t.problem = "it has no media";
    } else {
      // For PCM, where a sample is one frame, this is already the frame count;
      // describeCompressed() replaces it for packets.
      t.mediaFrames = static_cast<std::uint64_t>(std::max<long>(0, qt::GetMediaSampleCount(t.media)));
      describe(t, decoders);
    }
    tracks.push_back(std::move(t));
  }
  return tracks;
}

// Rounds to the nearest frame: 1001 at scale 30000 and 48000 Hz is 1601.6 frames, so 1602. A zero
// or negative duration or scale gives 0.
std::uint64_t FramesIn(std::int64_t duration, std::int64_t scale, std::uint32_t rate) {
  if (duration <= 0 || scale <= 0) return 0;
  const i128 n = static_cast<i128>(duration) * rate;
  return static_cast<std::uint64_t>((n + scale / 2) / scale);
}

SoundReader::SoundReader(const SoundTrack& track, qt::TimeScale movieScale, std::int64_t scale, std::int64_t start,
                         std::uint64_t frames)
    : track_(track), total_(frames) {
  // `scale` must be a whole multiple of the movie's scale, so that k below is exact.
  if (!track.pcm || movieScale <= 0 || scale <= 0 || scale % movieScale != 0 || track.sampleRate == 0) {
    error_ = "the track's sound is not one that is copied";
    return;
  }
  std::vector<qt::TrackEdit> edits;
  qt::GetTrackEdits(track.track, &edits);
  const qt::TimeScale mediaScale = qt::GetMediaTimeScale(track.media);
  const i128 R = track.sampleRate;
  // Times in `scale`'s units: k of them to a tick of movie time.
  const i128 M = scale;
  const i128 k = scale / movieScale;
  const i128 N = static_cast<i128>(frames);
  std::uint64_t covered = 0;
  for (const qt::TrackEdit& e : edits) {
    // Output frame i is shown at time start + i * M / R; it belongs to the edit whose movie time
    // holds that time.
    const i128 editStart = static_cast<i128>(e.trackStart) * k;
    const i128 editEnd = (static_cast<i128>(e.trackStart) + e.duration) * k;
    // Rounding up picks the first frame not before the edit: a start at 1601.6 frames gives 1602.
    // The end is rounded the same way, so adjoining edits share a boundary with no frame doubled
    // or lost. Both are then cut to the output's range.
    const i128 from = std::max<i128>(0, ceilDiv((editStart - start) * R, M));
    const i128 to = std::min<i128>(N, ceilDiv((editEnd - start) * R, M));
    // An edit without media (negative media time) is skipped without moving `covered`, so its span
    // becomes silence when the next segment or the end is reached.
    if (from >= to || e.mediaTime < 0 || mediaScale <= 0) continue;
    // Rates are 16.16 fixed point, so 0x10000 is normal speed. Skipped edits never get this far,
    // so their rate does not matter.
    if (e.rate != 0x10000) {
      error_ = "an edit plays the sound at another rate than its own, which is not copied";
      return;
    }
    // Media frame of output frame `from`: the edit's first media frame plus the frames since the
    // edit began, rounded to the nearest.
    const i128 num = static_cast<i128>(e.mediaTime) * R * M + (from * M - (editStart - start) * R) * mediaScale;
    // num / den is e.mediaTime * R / mediaScale + from - (editStart - start) * R / M, brought over
    // one denominator. With media time 0 and the edit at 1601.6 frames, frame 1602 is 0.4 into the
    // media and rounds to media frame 0.
    const i128 den = static_cast<i128>(mediaScale) * M;
    const i128 mediaFrame = floorDiv(2 * num + den, 2 * den);
    if (static_cast<std::uint64_t>(from) > covered)
      segments_.push_back({covered, static_cast<std::uint64_t>(from) - covered, false, 0});
    segments_.push_back({static_cast<std::uint64_t>(from), static_cast<std::uint64_t>(to - from), true,
                         static_cast<std::int64_t>(mediaFrame)});
    covered = static_cast<std::uint64_t>(to);
  }
  // With the edits in time order, the segments now cover every output frame from 0 to the total
  // without a gap, and next() counts on that to find one for each position.
  if (covered < frames) segments_.push_back({covered, frames - covered, false, 0});
}

// `mediaFrame` counts from 0 and the range must lie inside the media, which next() sees to by
// clamping. The bytes written to `to` are in WAV form on either path.
bool SoundReader::readMedia(std::uint64_t mediaFrame, std::uint64_t count, std::uint8_t* to) {
  const std::uint32_t frameBytes = track_.pcm->bytesPerFrame();
  if (track_.stream) {
    // Decoded sound is in the WAV file's form already.
    if (!decoded_) decoded_ = std::make_unique<DecodedFrames>(*track_.decoders, *track_.stream, track_.decodedForm,
                                                             track_.media, frameBytes);
    if (decoded_->read(mediaFrame, count, to)) return true;
    error_ = decoded_->error();
    return false;
  }
  // A call may locate fewer frames than asked for, so the loop goes on by the run it reports. The
  // call takes sample numbers from 1, hence mediaFrame + 1.
  while (count > 0) {
    qt::MediaSampleLocation where;
    std::uint64_t run = 0;
    if (qt::GetMediaSampleRunLocation(track_.media, static_cast<long>(mediaFrame + 1), frameBytes, count, &where,
                                      &run) != qt::noErr) {
      error_ = "its sound cannot be read (" + qt::GetMoviesErrorText() + ")";
      return false;
    }
    if (where.memory != nullptr) {
      std::memcpy(to, where.memory, where.size);
    } else if (!ns::ReadFullyAt(where.fd, where.offset, to, where.size)) {
      error_ = std::string("its sound cannot be read: ") + std::strerror(errno);
      return false;
    }
    // Converted in the caller's buffer after the copy, so the media's own memory is not changed.
    ToWavSamples(track_.pcm->form, {to, static_cast<std::size_t>(where.size)});
    to += where.size;
    mediaFrame += run;
    count -= run;
  }
  return true;
}

bool SoundReader::next(std::vector<std::uint8_t>* out, std::uint64_t maxFrames) {
  out->clear();
  // error_ is tested before pcm is touched, since a track refused by the constructor may have
  // none. False means the end, a failure or a request for no frames; error_ tells a failure apart.
  if (!error_.empty() || position_ >= total_ || maxFrames == 0) return false;
  const std::uint32_t frameBytes = track_.pcm->bytesPerFrame();
  const std::uint8_t silence = SilenceByte(WavFormOf(track_.pcm->form));
  const std::uint64_t n = std::min(maxFrames, total_ - position_);
  out->resize(static_cast<std::size_t>(n * frameBytes));
  std::uint64_t done = 0;
  while (done < n) {
    // Segments that end at or before the position are passed; the index never goes back, because
    // reading only moves forward.
    while (segment_ < segments_.size() && segments_[segment_].start + segments_[segment_].count <= position_)
      ++segment_;
    const Segment& s = segments_[segment_];
    const std::uint64_t take = std::min(n - done, s.start + s.count - position_);
    std::uint8_t* to = out->data() + done * frameBytes;
    // A silent segment keeps these defaults, so the first fill covers the whole piece.
    std::uint64_t silentBefore = take;
    std::uint64_t fromMedia = 0;
    std::int64_t first = 0;
    if (s.fromMedia) {
      // The media's own frames where it has them; silence before its start and past its end.
      first = s.mediaFrame + static_cast<std::int64_t>(position_ - s.start);
      const std::int64_t last = first + static_cast<std::int64_t>(take);
      const auto frames = static_cast<std::int64_t>(track_.mediaFrames);
      // With 50 frames in the media, a piece of 100 starting at -10 gives lo 0 and hi 50: 10
      // silent frames, 50 from the media and 40 silent after. A piece wholly past the end gives lo
      // equal to hi and reads nothing.
      const std::int64_t lo = std::clamp<std::int64_t>(first, 0, frames);
      const std::int64_t hi = std::clamp<std::int64_t>(last, 0, frames);
      silentBefore = std::min<std::uint64_t>(take, static_cast<std::uint64_t>(std::max<std::int64_t>(0, -first)));
      fromMedia = static_cast<std::uint64_t>(std::max<std::int64_t>(0, hi - lo));
      first = lo;
    }
    std::memset(to, silence, static_cast<std::size_t>(silentBefore * frameBytes));
    // A failure empties the output, so a partly filled block is not handed on, and readMedia() has
    // set error_, which stops later calls.
    if (fromMedia > 0 && !readMedia(static_cast<std::uint64_t>(first), fromMedia, to + silentBefore * frameBytes)) {
      out->clear();
      return false;
    }
    const std::uint64_t after = take - silentBefore - fromMedia;
    std::memset(to + (silentBefore + fromMedia) * frameBytes, silence, static_cast<std::size_t>(after * frameBytes));
    done += take;
    position_ += take;
  }
  return true;
}

}  // namespace audio
