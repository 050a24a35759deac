// FFmpeg's side of the codec library (codec/codec_library.h). The command reaches it through the
// shared object's entry, mov2dpx_codec_library; a program linking the static decode library calls
// Library() directly.
#pragma once

#include <cstdint>

#include "mov2dpx/codec/codec_library.h"

namespace codec::ffmpeg {

const CodecLibrary& Library();

}  // namespace codec::ffmpeg

// The shared object's entry, codec::kCodecLibraryEntry, the only symbol it exports: the library when
// the caller was built for the same version, else null.
extern "C" const codec::CodecLibrary* mov2dpx_codec_library(std::uint32_t version);
