// Reading a WAV file's layout, as verify and to-movie take it: RIFF or RF64 (its ds64 sizes), the
// format chunk (PCM, IEEE float or WAVE_FORMAT_EXTENSIBLE with its mask), bext's time reference,
// and where the samples are. The file is untrusted: every chunk's size is checked against the
// file's before it is used, and only the small chunks are read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/wav_writer.h"

namespace audio {

struct WavFileInfo {
  WavFormat format;
  std::vector<std::uint8_t> formatBody;  // the fmt chunk as it is
  std::optional<std::uint64_t> timeReference;  // bext's, when there is a bext chunk
  std::uint64_t dataOffset = 0;
  std::uint64_t dataBytes = 0;
  bool rf64 = false;
  std::uint64_t frames() const { return format.bytesPerFrame() == 0 ? 0 : dataBytes / format.bytesPerFrame(); }
};

// The layout of the open file `fd` of `size` bytes; none, with why in *problem ("not a WAV file",
// "its data chunk of N bytes runs past the file's end", "12-bit samples"), when it has none.
std::optional<WavFileInfo> ReadWavFile(int fd, std::uint64_t size, std::string* problem);

// The description in the file's bext chunk, up to its first NUL ("" when no bext chunk comes
// before the data); none when the file is no WAV file. Only the chunks before the data are
// walked, so a file cut short by a stopped run still tells whose it is.
std::optional<std::string> ReadWavDescription(int fd, std::uint64_t size);

}  // namespace audio
