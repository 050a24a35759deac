/*
 * Gathers what a decoder is told about a movie's video: codec, size and depth come from the movie,
 * then the extensions of the listed types are copied out of its sample description, grouped by
 * type.
 */
#include "translator/decoder_stream.h"

#include "dpx/header_template.h"

namespace translator {

codec::StreamDescription DecoderStreamOf(const MyMovie& movie) {
  codec::StreamDescription stream;
  stream.codecType = movie.codecType();
  // The size the header gives every file, so that pictures and headers agree.
  stream.width = static_cast<std::int32_t>(dpx::FrameDimensionToU32(movie.frameSize().width));
  stream.height = static_cast<std::int32_t>(dpx::FrameDimensionToU32(movie.frameSize().height));
  stream.depth = movie.depth();
  const qt::Handle description = movie.imageDescription();
  for (const std::uint32_t type : codec::kDecoderExtensionTypes) {
    long count = 0;
    // A type whose count cannot be got is passed over; it does not fail the whole description.
    if (qt::CountImageDescriptionExtensionType(description, type, &count) != qt::noErr) continue;
    // Extension indexes start at 1, so a count of 2 reads 1 and 2.
    for (long i = 1; i <= count; ++i) {
      qt::OwnedHandle data;
      if (qt::GetImageDescriptionExtension(description, &data, type, i) != qt::noErr || !data) continue;
      const qt::HandleLock lock(data.get());
      const std::uint8_t* bytes = data->data();
      // Copied, because data goes out of scope at the end of each pass.
      stream.extensions.push_back({type, std::vector<std::uint8_t>(bytes, bytes + data->size())});
    }
  }
  return stream;
}

bool StoredAsTenBitRgb(qt::OSType codec) {
  return codec == qt::FOUR_CHAR_CODE("r10k") || codec == qt::FOUR_CHAR_CODE("R10k") ||
         codec == qt::FOUR_CHAR_CODE("r210");
}

}  // namespace translator
