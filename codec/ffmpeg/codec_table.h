// The QuickTime video codec types FFmpeg's decoders read, by the four-character code of the sample
// description. Demuxing is ours, so this table takes the place of the one a demuxer would have.
#pragma once

#include <cstdint>
#include <optional>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace codec::ffmpeg {

struct CodecEntry {
  std::uint32_t codecType = 0;  // four-character code, most significant byte first
  AVCodecID id = AV_CODEC_ID_NONE;
  // The extension atom whose payload the decoder needs as its set-up record (avcC for H.264; for
  // esds, the DecoderSpecificInfo inside it), or 0 when it needs none.
  std::uint32_t configuration = 0;
  // False where the samples may carry their set-up in band instead (AVC-Intra).
  bool configurationRequired = true;
  // Every sample is a whole picture where FFmpeg's decoder does not say its pictures stand alone
  // (PNG: FFmpeg's decoder also takes delta frames of its own, which a movie's samples never are).
  bool samplesStandAlone = false;
};

std::optional<CodecEntry> FindCodec(std::uint32_t codecType);

}  // namespace codec::ffmpeg
