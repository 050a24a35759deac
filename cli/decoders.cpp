/*
 * Hands out FFmpeg's decoder factory or, in a build without it, null, which callers must test for.
 */
#include "cli/decoders.h"

#ifdef MOV2DPX_WITH_DECODERS
#include "codec/ffmpeg/ffmpeg_decoders.h"
#endif

namespace cli {

std::unique_ptr<codec::DecoderFactory> MakeDecoders() {
#ifdef MOV2DPX_WITH_DECODERS
  codec::ffmpeg::SilenceLibraryMessages();
  return std::make_unique<codec::ffmpeg::FfmpegDecoderFactory>();
#else
  return nullptr;
#endif
}

}  // namespace cli
