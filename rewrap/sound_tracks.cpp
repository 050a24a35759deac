#include "rewrap/sound_tracks.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "audio/broadcast_chunks.h"
#include "audio/channel_layout.h"
#include "platform/foundation/file_check.h"
#include "platform/foundation/file_descriptor.h"
#include "platform/quicktime/api/sample_references.h"
#include "timecode/timecode.h"

namespace rewrap {
namespace {

constexpr qt::Fixed kRate1 = 0x10000;
// Frames added a call: a chunk of about a second of sound.
constexpr std::uint64_t kChunkFrames = 48000;

// The sound description of a WAV file's samples, as QuickTime names them.
qt::SoundDescriptionInfo descriptionOf(const audio::WavFormat& f) {
  qt::SoundDescriptionInfo d;
  d.channels = f.channels;
  d.sampleRate = f.sampleRate;
  d.bitsPerChannel = f.form.bits;
  d.channelLayout = audio::ChanPayloadForMask(f.channelMask);
  const bool isFloat = f.form.kind == audio::SampleKind::floatingPoint;
  if (f.form.bits == 8) {
    d.format = qt::FOUR_CHAR_CODE("raw ");
  } else if (f.form.bits == 16) {
    d.format = qt::FOUR_CHAR_CODE("sowt");
  } else {
    d.version = 1;
    d.littleEndian = true;
    d.format = isFloat ? (f.form.bits == 32 ? qt::FOUR_CHAR_CODE("fl32") : qt::FOUR_CHAR_CODE("fl64"))
                       : (f.form.bits == 24 ? qt::FOUR_CHAR_CODE("in24") : qt::FOUR_CHAR_CODE("in32"));
  }
  return d;
}

}  // namespace

bool ReadSoundInputs(const std::vector<std::string>& paths, std::vector<SoundInput>* out, std::string* problem) {
  out->clear();
  for (const std::string& path : paths) {
    if (const auto why = ns::ReadableFileProblem(path)) {
      *problem = path + ": " + *why;
      return false;
    }
    const ns::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
      *problem = path + ": " + ns::SystemErrorText(errno);
      return false;
    }
    std::string why;
    const auto wav = audio::ReadWavFile(fd.get(), static_cast<std::uint64_t>(st.st_size), &why);
    if (!wav) {
      *problem = path + ": " + why;
      return false;
    }
    if (wav->format.channels > 0xFFFF || wav->format.sampleRate >= 65536) {
      *problem = path + ": " + std::to_string(wav->format.sampleRate) + " Hz is past what a sound description holds";
      return false;
    }
    out->push_back({path, *wav});
  }
  if (out->size() > (std::uint64_t{1} << (61 - kSoundInputShift))) {
    *problem = "too many sound files";
    return false;
  }
  return true;
}

std::uint64_t SequenceStartSamples(const RewrapPlan& plan, qt::TimeScale scale, qt::TimeValue frameDuration,
                                   std::uint32_t rate) {
  if (!plan.start) return 0;
  // The label counted as the sequence's timecode counts it (its labels a second, its mode).
  const std::optional<timecode::Timecode> tc =
      timecode::Timecode::FromLabel(timecode::Rate{scale, frameDuration}, *plan.start);
  if (!tc) return 0;
  return audio::SamplesSinceMidnight(*tc, rate);
}

qt::OSErr AddSoundTracks(qt::Movie movie, const RewrapPlan& plan, qt::TimeScale scale, qt::TimeValue frameDuration,
                         const std::vector<SoundInput>& inputs, std::string* problem) {
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    const SoundInput& in = inputs[k];
    const audio::WavFormat& f = in.wav.format;
    const qt::Track track = qt::NewMovieTrack(movie, 0, 0, 0x100);
    const qt::Media media =
        track ? qt::NewTrackMedia(track, qt::SoundMediaType, static_cast<qt::TimeScale>(f.sampleRate), nullptr,
                                  qt::SuppliedDataHandlerSubType)
              : nullptr;
    qt::OwnedHandle desc;
    if (media == nullptr || qt::NewSoundDescription(descriptionOf(f), &desc) != qt::noErr) {
      *problem = in.path + ": no sound track for it";
      return qt::GetMoviesError() != qt::noErr ? qt::GetMoviesError() : qt::paramErr;
    }
    const std::uint64_t frames = in.wav.frames();
    const std::uint32_t frameBytes = f.bytesPerFrame();
    if (qt::OSErr e = qt::BeginMediaEdits(media); e != qt::noErr) return e;
    for (std::uint64_t at = 0; at < frames; at += kChunkFrames) {
      const std::uint64_t n = std::min(kChunkFrames, frames - at);
      const qt::OSErr e = qt::AddMediaSampleReference(
          media, static_cast<long>(SoundOffsetBase(k) + at * frameBytes), static_cast<unsigned long>(n * frameBytes),
          1, desc.get(), static_cast<long>(n), 0, nullptr);
      if (e != qt::noErr) {
        *problem = in.path + ": its samples cannot be added";
        return e;
      }
    }
    if (qt::OSErr e = qt::EndMediaEdits(media); e != qt::noErr) return e;
    if (frames == 0) continue;
    // Where the file starts against the first frame, in samples: later (> 0) or earlier (< 0).
    // Without a time reference or a timecode it starts with the first frame.
    const std::int64_t offset =
        in.wav.timeReference && plan.start
            ? static_cast<std::int64_t>(*in.wav.timeReference) -
                  static_cast<std::int64_t>(SequenceStartSamples(plan, scale, frameDuration, f.sampleRate))
            : 0;
    std::int64_t trackStart = 0;  // movie time
    std::int64_t mediaStart = 0;  // samples skipped
    if (offset > 0) {
      // The edit starts at the first tick of movie time at or after the file's start and shows
      // the sample due then: sample m plays at trackStart + (m - mediaStart) / rate, which is its
      // own time (offset + m) / rate to within half a sample; the samples before (less than a
      // tick's) are left out.
      trackStart = (offset * scale + f.sampleRate - 1) / f.sampleRate;
      mediaStart = (trackStart * f.sampleRate + scale / 2) / scale - offset;
    } else {
      mediaStart = -offset;
    }
    if (mediaStart >= static_cast<std::int64_t>(frames)) continue;  // it ends before the first frame
    const qt::OSErr e = qt::InsertMediaIntoTrack(track, static_cast<qt::TimeValue>(trackStart),
                                                 static_cast<qt::TimeValue>(mediaStart),
                                                 static_cast<qt::TimeValue>(static_cast<std::int64_t>(frames) - mediaStart),
                                                 kRate1);
    if (e != qt::noErr) {
      *problem = in.path + ": its edit cannot be made";
      return e;
    }
  }
  return qt::noErr;
}

}  // namespace rewrap
