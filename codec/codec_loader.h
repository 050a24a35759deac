// Where the command finds its codec library: the shared object libmov2dpx_ffmpeg.so, beside the
// program in a build folder, or in the installed library folder (lib/mov2dpx/codec/), loaded on the first
// call and kept until the process ends.
#pragma once

#include <string>

#include "mov2dpx/codec/codec_library.h"

namespace codec {

// The file name of the shared object.
inline constexpr char kCodecLibraryFile[] = "libmov2dpx_ffmpeg.so";

// The codec library, loaded on the first call (later calls give the same answer at once), or null
// with the reason in *why: where it was looked for when it is missing, the loader's own words when
// it is there but cannot be loaded (a library it needs is missing), or a version that does not
// match this program. Safe to call from several threads.
const CodecLibrary* LoadCodecLibrary(std::string* why);

}  // namespace codec
