// Everything the program takes from FFmpeg, behind one interface that names no FFmpeg type: decoded
// pictures for --decode, decoded sound, and thumbnails. The command finds it in a shared object of
// its own, loaded on the first call that needs it (codec/codec_loader.h), so that a run which decodes
// nothing never loads FFmpeg's libraries. A library user who links the static decode library gets the
// same object from codec::ffmpeg::Library() instead.
//
// Adding a service: declare its interface in a header of codec/ (no FFmpeg type), add a virtual
// function here that returns it, implement it under codec/ffmpeg/, and raise kCodecLibraryVersion.
#pragma once

#include <cstdint>

#include "mov2dpx/codec/frame_decoder.h"
#include "mov2dpx/codec/sound_decoder.h"
#include "mov2dpx/codec/thumbnail_maker.h"

namespace codec {

// Raised with every change to this interface or to a type it names: the loader and the shared object
// compare it, so that an object built from other sources is refused rather than called wrongly.
inline constexpr std::uint32_t kCodecLibraryVersion = 3;

// The shared object's one exported function, by this name: the library for the version given, or
// null when the object was built for another.
inline constexpr char kCodecLibraryEntry[] = "mov2dpx_codec_library";
using CodecLibraryEntry = const class CodecLibrary* (*)(std::uint32_t version);

// One per process, never destroyed: what it hands out stays valid until the process ends. Every
// function may be called from any thread.
class CodecLibrary {
 public:
  // Video samples to RGB pictures (--decode).
  virtual const DecoderFactory& pictures() const = 0;
  // Compressed sound (AAC and the other compressed formats of a sound track) to PCM; null while
  // this object has no sound decoders.
  virtual const SoundDecoderFactory* sound() const = 0;
  // A small PNG or JPEG of a decoded (or stored RGB) picture; null while this object makes none.
  virtual const ThumbnailMaker* thumbnails() const = 0;
  // FFmpeg writes its own messages to standard error unless told otherwise, a setting of the whole
  // process. A program that owns its terminal calls this once; every failure still reaches the
  // caller in its own words.
  virtual void silenceMessages() const = 0;

 protected:
  ~CodecLibrary() = default;
};

}  // namespace codec
