/*
 * Hands out what the codec library offers (picture decoders, sound decoders, a thumbnail maker),
 * or null in a build without it. Each function asks the loader itself, and the two decoder
 * functions silence the library's messages before returning.
 */
#include "cli/decoders.h"

#ifdef MOV2DPX_WITH_DECODERS
#include "codec/codec_loader.h"
#endif

namespace cli {

const codec::DecoderFactory* Decoders(std::string* why) {
#ifdef MOV2DPX_WITH_DECODERS
  const codec::CodecLibrary* library = codec::LoadCodecLibrary(why);
  if (library == nullptr) return nullptr;
  library->silenceMessages();
  return &library->pictures();
#else
  *why = "this mov2dpx was built without decoders";
  return nullptr;
#endif
}

const codec::ThumbnailMaker* CodecThumbnailMaker() {
#ifdef MOV2DPX_WITH_DECODERS
  // The reason is dropped here, as the caller gets only the null.
  std::string why;
  const codec::CodecLibrary* library = codec::LoadCodecLibrary(&why);
  return library ? library->thumbnails() : nullptr;
#else
  return nullptr;
#endif
}

const codec::SoundDecoderFactory* SoundDecoders(std::string* why) {
#ifdef MOV2DPX_WITH_DECODERS
  const codec::CodecLibrary* library = codec::LoadCodecLibrary(why);
  if (library == nullptr) return nullptr;
  library->silenceMessages();
  // The library did load, so the missing sound decoders need a reason set here.
  if (library->sound() == nullptr) *why = "the codec library has no sound decoders";
  return library->sound();
#else
  *why = "this mov2dpx was built without decoders";
  return nullptr;
#endif
}

}  // namespace cli
