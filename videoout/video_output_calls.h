// The six video output component calls. Each packs its arguments into a component call record
// (one 32-bit slot per argument, in the request's own order, the instance after them), hands it
// to the dispatcher and returns the dispatcher's result unchanged. An argument that is a place
// (a pointer) travels as a token of the call's places, never as a truncated address; a null place
// travels as 0.
#pragma once

#include <cstdint>

#include "mov2dpx/platform/component/component_types.h"
#include "mov2dpx/videoout/video_output_requests.h"

// Request 0x0100; slots: params.
cm::ComponentResult VideoOutGetEchoPortParams(cm::ComponentInstance vo, VideoOutEchoPortParams* params);

// Request 0x0101; slots: userBits, timeCode. `timeCode` is a BCD word hh:mm:ss:ff as in a DPX header.
cm::ComponentResult VideoOutSetTimeCode(cm::ComponentInstance vo, std::uint32_t timeCode, std::uint32_t userBits);

// Request 0x0102; slots: mode, level, flags. `level` is 16.16 Fixed.
cm::ComponentResult VideoOutSetDownstreamKeyerMode(cm::ComponentInstance vo, std::uint32_t mode, std::int32_t level,
                                                   std::uint32_t flags);

// Request 0x0103; slots: mode, level, flags, each a place the component fills in.
cm::ComponentResult VideoOutGetDownstreamKeyerMode(cm::ComponentInstance vo, std::uint32_t* mode, std::int32_t* level,
                                                   std::uint32_t* flags);

// Request 0x0106; slots: graphic (a place the component reads), flags.
cm::ComponentResult VideoOutDownloadDSKGraphic(cm::ComponentInstance vo, const VideoOutDSKGraphic* graphic,
                                               std::uint32_t flags);

// Request 0x0219; slots: flags, timeCode, timeScale, time. The first three are places the
// component fills in: the current frame's time in its time scale and its timecode word.
cm::ComponentResult VideoOutGetCurrentFrameTime(cm::ComponentInstance vo, std::int32_t* time, std::int32_t* timeScale,
                                                std::uint32_t* timeCode, std::uint32_t flags);
