/*
 * Feeds a movie's samples to a decoder in order, draining it after each one until a picture with
 * content appears, and returns that picture's source depth and alpha. A sample that cannot be
 * fetched is skipped, not treated as the end.
 */
#include "translator/first_picture.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "translator/decoder_stream.h"

namespace translator {

std::optional<FirstPicture> DecodeFirstPicture(MyMovie& movie, const codec::DecoderFactory& decoders) {
  std::string why;
  codec::DecoderSettings settings;
  settings.onCallingThread = true;
  const std::unique_ptr<codec::FrameDecoder> decoder = decoders.open(DecoderStreamOf(movie), settings, &why);
  if (!decoder) return std::nullopt;
  auto pictureOf = [&]() -> std::optional<FirstPicture> {
    while (const auto d = decoder->next()) {
      if (!d->picture.empty()) return FirstPicture{d->sourceBits, d->sourceAlpha};
    }
    return std::nullopt;
  };
  const std::int32_t samples = std::min<std::int32_t>(movie.frameCount(), 32);
  for (std::int32_t i = 0; i < samples; ++i) {
    std::uint32_t size = 0;
    const qt::Handle sample = movie.pixelDataForFrame(i, &size);
    // A size beyond the handle's own block would make the decoder read past its end.
    if (sample == nullptr || sample->data() == nullptr || size > static_cast<std::uint64_t>(qt::GetHandleSize(sample))) {
      continue;
    }
    {
      // An unlocked handle's block may move, so the lock covers the whole use of the raw pointer.
      const qt::HandleLock lock(sample);
      decoder->send(i, {sample->data(), size});
    }
    if (const auto first = pictureOf()) return first;
  }
  // Pictures the decoder still holds back come out only after it is told that no more samples
  // follow.
  decoder->finish();
  return pictureOf();
}

}  // namespace translator
