/*
 * Checks WAV files on disk against the movie they were made from, by working out again what they
 * should hold. It takes the file list, the time span and the sound from the same functions the
 * writing uses, so the two sides agree on names, length and samples. Each file then passes through
 * checks from cheap to costly: it opens, is a regular file, parses, has the right format and
 * length, and last matches sample by sample. The first failure is reported and ends the work on
 * that file, so a file gives at most one fault.
 */
#include "translator/sound_verify.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "audio/pcm_samples.h"
#include "audio/wav_reader.h"
#include "audio/wav_writer.h"
#include "platform/foundation/file_check.h"
#include "platform/foundation/file_descriptor.h"
#include "translator/sound_files.h"

namespace translator {
namespace {

constexpr std::uint64_t kPieceFrames = 1u << 16;

// Puts the three little-endian bytes at the top of a 32-bit word, so that the shift back down
// copies the sign: FF FF FF gives -1 and 00 00 80 gives -8388608.
std::int32_t signed24(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) << 8) >> 8;
}

// The byte offset in `want` of the first sample `found` does not hold: exactly, or for a lossy
// codec's 24-bit samples within one step; none when every one holds.
std::optional<std::size_t> firstDifference(std::span<const std::uint8_t> want, std::span<const std::uint8_t> found,
                                           bool withinAStep) {
  if (!withinAStep) {
    // Only the end of `want` bounds this walk, so `found` must be at least as long; the caller
    // sizes it to match.
    const auto m = std::mismatch(want.begin(), want.end(), found.begin());
    if (m.first == want.end()) return std::nullopt;
    return static_cast<std::size_t>(m.first - want.begin());
  }
  // Compared as numbers, because one step can change several bytes: 256 is 00 01 00 and 255 is FF
  // 00 00. The offset returned is the sample's first byte, while the exact comparison gives the
  // differing byte itself; the caller's divisions bring both to the same sample.
  for (std::size_t i = 0; i + 3 <= want.size(); i += 3) {
    const std::int32_t d = signed24(want.data() + i) - signed24(found.data() + i);
    if (d > 1 || d < -1) return i;
  }
  return std::nullopt;
}

}  // namespace

// Returns how many files were looked at, faulty ones included, so success shows only in onFault
// never having been called.
int VerifySoundFiles(MyMovie& movie, const FramePlan& plan, AudioOutput mode,
                     const std::function<const codec::SoundDecoderFactory*(std::string* why)>& soundDecoders,
                     const std::function<void(const Fault&)>& onFault) {
  std::vector<audio::SoundTrack> tracks = audio::SoundTracksOf(movie.movie());
  if (mode == AudioOutput::none || tracks.empty() || plan.count() <= 0) return 0;
  // As the conversion does: the codec library is loaded for compressed sound only.
  std::string noDecoders;
  if (std::any_of(tracks.begin(), tracks.end(), audio::IsCompressed)) {
    const codec::SoundDecoderFactory* decoders = soundDecoders ? soundDecoders(&noDecoders) : nullptr;
    // If no decoders can be had the first list stands, and a track left without pcm is reported
    // below together with the reason in noDecoders.
    if (decoders != nullptr) tracks = audio::SoundTracksOf(movie.movie(), decoders);
  }
  const std::vector<SoundFile> files = PlanSoundFiles(tracks, mode, plan);
  const SoundSpan span = SoundSpanOf(movie, plan);
  int checked = 0;
  std::vector<std::uint8_t> expected;
  std::vector<std::uint8_t> channel;
  std::vector<std::uint8_t> found;
  for (const SoundFile& f : files) {
    ++checked;
    const audio::SoundTrack& track = tracks[f.track];
    auto fault = [&](FaultKind kind, std::string detail) { onFault(Fault{kind, -1, f.path, std::move(detail)}); };
    if (!track.pcm) {
      fault(FaultKind::frameNotInMovie, "the movie's sound track " + std::to_string(track.number) +
                                            " cannot be written as WAV: " + track.problem +
                                            (noDecoders.empty() ? "" : " (" + noDecoders + ")"));
      continue;
    }
    // O_NONBLOCK: a FIFO put in a file's place opens at once, and is then refused as no regular file.
    const ns::FileDescriptor fd(::open(f.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
      fault(errno == ENOENT ? FaultKind::missing : FaultKind::unreadable, errno == ENOENT ? "" : ns::SystemErrorText(errno));
      continue;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      fault(FaultKind::unreadable, S_ISREG(st.st_mode) ? ns::SystemErrorText(errno) : "not a regular file");
      continue;
    }
    std::string problem;
    const std::optional<audio::WavFileInfo> layout =
        audio::ReadWavFile(fd.get(), static_cast<std::uint64_t>(st.st_size), &problem);
    if (!layout) {
      fault(FaultKind::changedPayload, problem);
      continue;
    }
    audio::WavFormat format;
    format.form = audio::WavFormOf(track.pcm->form);
    format.sampleRate = track.sampleRate;
    format.channels = f.channel ? 1 : track.pcm->channels;
    format.channelMask = f.channel ? track.layout.speakers.at(*f.channel) : track.layout.mask;
    // The expected format is built into chunk bytes by the writing side's own types and compared
    // whole, so a difference in any byte of the chunk counts.
    if (layout->formatBody != audio::FormatChunkBody(format)) {
      fault(FaultKind::changedHeader, "its format is not the movie's sound's (" +
                                          audio::DescribeSoundForm(format.form) + ", " +
                                          std::to_string(format.channels) + " channels, " +
                                          std::to_string(format.sampleRate) + " Hz)");
      continue;
    }
    const std::uint64_t frames = audio::FramesIn(span.duration, span.scale, track.sampleRate);
    const std::uint32_t frameBytes = format.bytesPerFrame();
    // Settled before any sample is read, so the loop below stays within the file's data. One
    // second of a single 24-bit channel at 48000 Hz must be exactly 144000 bytes; the count in the
    // message rounds a partial frame down.
    if (layout->dataBytes != frames * frameBytes) {
      fault(FaultKind::changedPayload, "it holds " + std::to_string(layout->dataBytes / frameBytes) +
                                           " sound frames, the movie's frames last " + std::to_string(frames));
      continue;
    }
    audio::SoundReader reader(track, span.movieScale, span.scale, span.start, frames);
    std::uint64_t at = 0;  // bytes of data compared
    bool differs = false;
    while (!differs && reader.next(&expected, kPieceFrames)) {
      std::span<const std::uint8_t> want = expected;
      if (f.channel) {
        // The reader gives interleaved sound, so a one-channel file is compared with just its own
        // channel taken out, as it was written.
        channel.resize(expected.size() / track.pcm->channels);
        audio::TakeChannel(expected, track.pcm->form.bytesPerSample(), track.pcm->channels, *f.channel,
                           channel.data());
        want = channel;
      }
      found.resize(want.size());
      if (!ns::ReadFullyAt(fd.get(), layout->dataOffset + at, found.data(), found.size())) {
        fault(FaultKind::unreadable, ns::SystemErrorText(errno));
        differs = true;
        break;
      }
      // The one-step allowance needs a lossy stream and 3-byte samples, the only width
      // firstDifference can read as numbers; anything else must match exactly.
      const bool withinAStep = track.stream && track.lossy && format.form.bytesPerSample() == 3;
      if (const std::optional<std::size_t> offset = firstDifference(want, found, withinAStep)) {
        // In stereo 24-bit sound a frame is 6 bytes, so byte 100 falls in frame 16 with 4 bytes
        // over, which is the second channel. In a one-channel file the channel told is always 1,
        // counted within that file.
        const std::uint64_t byte = at + *offset;
        const std::uint64_t sample = byte / frameBytes;
        const std::uint64_t ch = (byte % frameBytes) / format.form.bytesPerSample();
        fault(FaultKind::changedPayload, "sound frame " + std::to_string(sample) + " (channel " +
                                             std::to_string(ch + 1) + ") is not the movie's");
        differs = true;
      }
      at += want.size();
    }
    // The reader also stops when the movie's own sound cannot be read. What was compared until
    // then matched, but the rest was not, so the fault is laid to the movie.
    if (!differs && !reader.error().empty()) fault(FaultKind::frameNotInMovie, reader.error());
  }
  return checked;
}

}  // namespace translator
