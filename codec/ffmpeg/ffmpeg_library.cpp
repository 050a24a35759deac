#include "codec/ffmpeg/ffmpeg_library.h"

#include "codec/ffmpeg/ffmpeg_decoders.h"
#include "codec/ffmpeg/sound_decoders.h"

namespace codec::ffmpeg {
namespace {

class FfmpegLibrary final : public CodecLibrary {
 public:
  const DecoderFactory& pictures() const override { return m_pictures; }
  const SoundDecoderFactory* sound() const override { return &m_sound; }
  const ThumbnailMaker* thumbnails() const override { return nullptr; }
  void silenceMessages() const override { SilenceLibraryMessages(); }

 private:
  FfmpegDecoderFactory m_pictures;
  FfmpegSoundDecoderFactory m_sound;
};

}  // namespace

const CodecLibrary& Library() {
  // Holds no state of its own, so what it gave out stays usable however late it is destroyed.
  static const FfmpegLibrary library;
  return library;
}

}  // namespace codec::ffmpeg

extern "C" const codec::CodecLibrary* mov2dpx_codec_library(std::uint32_t version) {
  return version == codec::kCodecLibraryVersion ? &codec::ffmpeg::Library() : nullptr;
}
