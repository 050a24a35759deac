// The values every DPX file of the system starts from: 10-bit RGB components filled to 32-bit words
// (method A), one image element, data at 2048, every undefined numeric field all bits set. The
// per-frame fields (fileSize, filename, creationDateTime, timeCode) are the frame writer's.
#pragma once

#include "mov2dpx/dpx/DPXHeader.h"

namespace dpx {

inline constexpr DPX_U32 kUndefinedU32 = 0xFFFFFFFF;
inline constexpr DPX_U16 kUndefinedU16 = 0xFFFF;
inline constexpr DPX_U8 kUndefinedU8 = 0xFF;
// The standard's form of the version: ffmpeg's reader and conformance checkers expect the capital V.
inline constexpr char kHeaderVersion[] = "V1.0";

// A frame dimension (single-precision float) as U32: NaN and negatives give 0, 2^32 and above
// 4294967295, anything else is truncated toward zero.
DPX_U32 FrameDimensionToU32(float v);

// The whole template, from zero, for a frame of width x height pixels: the one way to build it.
DPXHeader MakeHeaderTemplate(DPX_U32 width, DPX_U32 height);

}  // namespace dpx
