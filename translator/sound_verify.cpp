#include "translator/sound_verify.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "audio/pcm_samples.h"
#include "audio/wav_writer.h"
#include "platform/foundation/file_check.h"
#include "platform/foundation/file_descriptor.h"
#include "translator/sound_files.h"

namespace translator {
namespace {

constexpr std::uint64_t kPieceFrames = 1u << 16;

std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t le64(const std::uint8_t* p) { return le32(p) | std::uint64_t{le32(p + 4)} << 32; }

struct WavLayout {
  std::vector<std::uint8_t> format;  // the fmt chunk's body
  std::uint64_t dataOffset = 0;
  std::uint64_t dataBytes = 0;
};

// The fmt and data chunks of a RIFF or RF64 file of `size` bytes; why not, when they cannot be had.
std::optional<WavLayout> ReadLayout(int fd, std::uint64_t size, std::string* problem) {
  std::uint8_t head[12];
  if (size < 12 || !ns::ReadFullyAt(fd, 0, head, 12) || std::memcmp(head + 8, "WAVE", 4) != 0 ||
      (std::memcmp(head, "RIFF", 4) != 0 && std::memcmp(head, "RF64", 4) != 0)) {
    *problem = "not a WAV file";
    return std::nullopt;
  }
  const bool rf64 = std::memcmp(head, "RF64", 4) == 0;
  std::optional<std::uint64_t> ds64Data;
  WavLayout layout;
  std::uint64_t at = 12;
  bool haveFormat = false;
  while (size - at >= 8) {
    std::uint8_t ch[8];
    if (!ns::ReadFullyAt(fd, at, ch, 8)) break;
    std::uint64_t bytes = le32(ch + 4);
    if (std::memcmp(ch, "data", 4) == 0) {
      if (rf64 && bytes == 0xFFFFFFFFu && ds64Data) bytes = *ds64Data;
      if (bytes > size - at - 8) {
        *problem = "its data chunk of " + std::to_string(bytes) + " bytes runs past the file's end";
        return std::nullopt;
      }
      if (!haveFormat) break;
      layout.dataOffset = at + 8;
      layout.dataBytes = bytes;
      return layout;
    }
    if (bytes > size - at - 8) break;
    if (std::memcmp(ch, "ds64", 4) == 0 && bytes >= 16) {
      std::uint8_t d[16];
      if (!ns::ReadFullyAt(fd, at + 8, d, 16)) break;
      ds64Data = le64(d + 8);
    } else if (std::memcmp(ch, "fmt ", 4) == 0 && bytes <= 64) {
      layout.format.resize(bytes);
      if (!ns::ReadFullyAt(fd, at + 8, layout.format.data(), bytes)) break;
      haveFormat = true;
    }
    at += 8 + bytes + bytes % 2;
  }
  *problem = "its fmt and data chunks cannot be found";
  return std::nullopt;
}

}  // namespace

int VerifySoundFiles(MyMovie& movie, const FramePlan& plan, AudioOutput mode,
                     const std::function<void(const Fault&)>& onFault) {
  const std::vector<audio::SoundTrack> tracks = audio::SoundTracksOf(movie.movie());
  if (mode == AudioOutput::none || tracks.empty() || plan.count() <= 0) return 0;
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
                                            " cannot be written as WAV: " + track.problem);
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
    const std::optional<WavLayout> layout = ReadLayout(fd.get(), static_cast<std::uint64_t>(st.st_size), &problem);
    if (!layout) {
      fault(FaultKind::changedPayload, problem);
      continue;
    }
    audio::WavFormat format;
    format.form = audio::WavFormOf(track.pcm->form);
    format.sampleRate = track.sampleRate;
    format.channels = f.channel ? 1 : track.pcm->channels;
    format.channelMask = f.channel ? track.layout.speakers.at(*f.channel) : track.layout.mask;
    if (layout->format != audio::FormatChunkBody(format)) {
      fault(FaultKind::changedHeader, "its format is not the movie's sound's (" +
                                          audio::DescribeSoundForm(format.form) + ", " +
                                          std::to_string(format.channels) + " channels, " +
                                          std::to_string(format.sampleRate) + " Hz)");
      continue;
    }
    const std::uint64_t frames = audio::FramesIn(span.duration, span.scale, track.sampleRate);
    const std::uint32_t frameBytes = format.bytesPerFrame();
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
      const auto mismatch = std::mismatch(want.begin(), want.end(), found.begin());
      if (mismatch.first != want.end()) {
        const std::uint64_t byte = at + static_cast<std::uint64_t>(mismatch.first - want.begin());
        const std::uint64_t sample = byte / frameBytes;
        const std::uint64_t ch = (byte % frameBytes) / format.form.bytesPerSample();
        fault(FaultKind::changedPayload, "sound frame " + std::to_string(sample) + " (channel " +
                                             std::to_string(ch + 1) + ") is not the movie's");
        differs = true;
      }
      at += want.size();
    }
    if (!differs && !reader.error().empty()) fault(FaultKind::frameNotInMovie, reader.error());
  }
  return checked;
}

}  // namespace translator
