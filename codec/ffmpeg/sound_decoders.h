// FFmpeg's sound decoders behind codec::SoundDecoderFactory: AAC and MPEG-4 ALS (mp4a, told apart
// by the AudioSpecificConfig's object type), AC-3, E-AC-3, MP3 and ALAC packets decoded to
// interleaved little-endian PCM of the asked form.
#pragma once

#include "codec/sound_decoder.h"

namespace codec::ffmpeg {

class FfmpegSoundDecoderFactory final : public SoundDecoderFactory {
 public:
  bool canDecode(std::uint32_t formatType) const override;
  std::optional<PcmFormat> sourceForm(const SoundStreamDescription& stream, std::string* why) const override;
  bool lossy(const SoundStreamDescription& stream) const override;
  std::unique_ptr<SoundDecoder> open(const SoundStreamDescription& stream, PcmFormat format,
                                     std::string* why) const override;
};

}  // namespace codec::ffmpeg
