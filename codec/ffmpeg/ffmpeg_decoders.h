// The decoders of a build with FFmpeg: libavcodec decodes each sample (with its frame threads),
// libswscale converts the picture to RGB.
#pragma once

#include <memory>
#include <string>

#include "mov2dpx/codec/frame_decoder.h"

namespace codec::ffmpeg {

class FfmpegDecoderFactory final : public DecoderFactory {
 public:
  bool canDecode(std::uint32_t codecType) const override;
  std::unique_ptr<FrameDecoder> open(const StreamDescription& stream, const DecoderSettings& settings,
                                     std::string* why) const override;
};

// FFmpeg writes its own messages to standard error unless told otherwise, and that setting is the
// process's. A program that owns its terminal calls this once; the reasons a frame fails reach the
// caller through DecodedFrame::error either way.
void SilenceLibraryMessages();

}  // namespace codec::ffmpeg
