// A Broadcast WAV file written in pieces: the header (fmt, the caller's chunks such as bext and
// iXML) first, with the sizes of the samples announced at the start, then the samples appended as
// they come, strictly in order, so that a checksum can be taken of the bytes as they go out. A file
// whose samples pass the RIFF sizes' 4 GiB is an RF64 file (EBU Tech 3306: a 'ds64' chunk with the
// 64-bit sizes); a shorter one keeps the ds64 chunk's room as 'JUNK', as the format asks, so that
// a tool may grow it into RF64 in place. The file appears under its name whole, or not at all.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "audio/sound_form.h"
#include "platform/foundation/whole_file_writer.h"

namespace audio {

struct WavFormat {
  SoundForm form;  // as the file holds it: little-endian, 8-bit unsigned
  std::uint32_t channels = 2;
  std::uint32_t sampleRate = 48000;
  std::uint32_t channelMask = 0;  // WAVE_FORMAT_EXTENSIBLE's speakers; 0 for none
  std::uint32_t bytesPerFrame() const { return form.bytesPerSample() * channels; }
};

struct WavChunk {
  char id[4];
  std::vector<std::uint8_t> body;
};

// RIFF's sizes are 32-bit: a file is RF64 once its RIFF size would pass this.
inline constexpr std::uint64_t kRiffSizeLimit = 0xFFFFFFFFu;

// Fed every byte of the file in order as it is written.
using WavBytesObserver = std::function<void(std::span<const std::uint8_t>)>;

class WavWriter {
 public:
  // Starts the file of `frames` frames; false with errno when its temporary file cannot be made or
  // written. rf64Above: the RIFF size past which the file is RF64 (lowered by tests only).
  bool open(const std::string& path, const WavFormat& format, const std::vector<WavChunk>& chunks,
            std::uint64_t frames, std::uint64_t rf64Above = kRiffSizeLimit, WavBytesObserver observer = {});
  // Appends whole frames; false with errno (EINVAL past the frames announced).
  bool append(std::span<const std::uint8_t> frames);
  // The file put under its name; false with errno (EINVAL when frames announced are missing).
  bool finish();
  void abandon() { file_.abandon(); }

  std::uint64_t dataBytes() const { return dataBytes_; }
  bool isRf64() const { return rf64_; }
  std::uint64_t size() const { return file_.size(); }
  const std::string& path() const { return file_.path(); }

 private:
  bool write(std::span<const std::uint8_t> bytes);

  ns::WholeFileWriter file_;
  WavBytesObserver observer_;
  std::uint64_t announced_ = 0;  // bytes of samples
  std::uint64_t dataBytes_ = 0;
  bool rf64_ = false;
};

// The format chunk's body: WAVE_FORMAT_PCM or _IEEE_FLOAT for up to two channels of up to 16 bits
// (32-bit float) whose speakers are not known, WAVE_FORMAT_EXTENSIBLE otherwise.
std::vector<std::uint8_t> FormatChunkBody(const WavFormat& format);

}  // namespace audio
