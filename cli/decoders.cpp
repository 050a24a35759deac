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

}  // namespace cli
