// A Broadcast WAV file written in pieces: the header (fmt, the caller's chunks such as bext and
// iXML) first, the samples appended as they come, the sizes filled in at the end. Room for a
// 'ds64' chunk is kept as 'JUNK' after the RIFF header, so that a file whose data passes the RIFF
// sizes' 4 GiB becomes an RF64 file (EBU Tech 3306) in place when it is finished. The file appears
// under its name whole, or not at all.
#pragma once

#include <cstdint>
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

class WavWriter {
 public:
  // Starts the file; false with errno when its temporary file cannot be made or written.
  // rf64Above: the RIFF size past which the file is RF64 (lowered by tests only).
  bool open(const std::string& path, const WavFormat& format, const std::vector<WavChunk>& chunks,
            std::uint64_t rf64Above = kRiffSizeLimit);
  // Appends whole frames; false with errno.
  bool append(std::span<const std::uint8_t> frames);
  // Sizes filled in (RF64 when needed), the file put under its name; false with errno.
  bool finish();
  void abandon() { file_.abandon(); }

  std::uint64_t dataBytes() const { return dataBytes_; }
  bool isRf64() const { return rf64_; }
  // The bytes of the header written before the samples (for a caller that hashes the file: the
  // sizes in it change at finish, so it is hashed from the file once finished).
  std::uint64_t headerBytes() const { return dataOffset_; }
  const std::string& path() const { return file_.path(); }

 private:
  ns::WholeFileWriter file_;
  std::uint64_t dataOffset_ = 0;  // of the first sample
  std::uint64_t dataBytes_ = 0;
  std::uint64_t rf64Above_ = kRiffSizeLimit;
  std::uint32_t bytesPerFrame_ = 0;
  bool rf64_ = false;
};

// The format chunk's body: WAVE_FORMAT_PCM or _IEEE_FLOAT for up to two channels of up to 16 bits
// (32-bit float) whose speakers are not known, WAVE_FORMAT_EXTENSIBLE otherwise.
std::vector<std::uint8_t> FormatChunkBody(const WavFormat& format);

}  // namespace audio
