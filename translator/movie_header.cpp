#include "translator/movie_header.h"

#include <cmath>

#include "dpx/header_template.h"
#include "imagedesc/extension_records.h"
#include "imagedesc/image_description_extensions.h"
#include "platform/foundation/byte_order.h"
#include "platform/foundation/path.h"

namespace {

// The bytes of the last extension of a type, when it has at least `minSize` of them.
bool extensionBytes(qt::ImageDescriptionHandle desc, qt::OSType type, std::size_t minSize, qt::OwnedHandle* out) {
  if (GetImageDescriptionExtensionData(desc, type, out) != qt::noErr || !*out) return false;
  return (*out)->data() != nullptr && (*out)->size() >= minSize;
}

// Frames a second over the whole video media: what the movie's own time values say, so that a
// 23.976 movie gives 24000/1001 and not a rate rounded to a standard.
std::optional<double> frameRateOf(qt::Media media) {
  if (media == nullptr) return std::nullopt;
  const double samples = static_cast<double>(qt::GetMediaSampleCount(media));
  const double scale = qt::GetMediaTimeScale(media);
  const double duration = static_cast<double>(qt::GetMediaDuration(media));
  if (!(samples > 0 && scale > 0 && duration > 0)) return std::nullopt;
  return samples * scale / duration;
}

void readExtensions(qt::ImageDescriptionHandle desc, dpx::VideoFacts* facts) {
  std::uint8_t count = 0;
  std::uint8_t order = 0;
  // Without a fiel extension the reader derives fields from the height; only a stored one counts.
  if (GetFieldExtData(desc, &count, &order) == qt::noErr) {
    facts->fieldCount = count;
    facts->fieldOrder = order;
  }
  qt::OwnedHandle data;
  if (extensionBytes(desc, kPixelAspectRatioImageDescriptionExtensionType, 8, &data)) {
    const std::uint32_t h = ns::LoadBE32(data->data());
    const std::uint32_t v = ns::LoadBE32(data->data() + 4);
    if (h != 0 && v != 0) {
      facts->pixelAspectH = h;
      facts->pixelAspectV = v;
    }
  }
  if (extensionBytes(desc, kColorInfoImageDescriptionExtensionType, 10, &data)) {
    const std::uint32_t kind = ns::LoadBE32(data->data());
    // nclx is nclc with a range flag after the three codes.
    if (kind == kNclcColorParameterType || kind == qt::FOUR_CHAR_CODE("nclx")) {
      facts->colour = dpx::ColourCodes{ns::LoadBE16(data->data() + 4), ns::LoadBE16(data->data() + 6),
                                       ns::LoadBE16(data->data() + 8)};
    }
  }
}

}  // namespace

dpx::VideoFacts VideoFactsOf(MyMovie* movie, const std::string& moviePath) {
  dpx::VideoFacts facts;
  facts.sourceName = ns::LastPathComponent(moviePath);
  if (movie == nullptr) return facts;
  const ns::NSSize size = movie->frameSize();
  facts.width = dpx::FrameDimensionToU32(size.width);
  facts.height = dpx::FrameDimensionToU32(size.height);
  if (movie->videoTrack() == nullptr) return facts;
  facts.codec = movie->codecType();
  facts.depth = static_cast<std::int16_t>(movie->depth());
  facts.frameRate = frameRateOf(movie->videoMedia());
  const qt::Handle desc = movie->imageDescription();
  if (desc != nullptr && qt::GetHandleSize(desc) > 0) readExtensions(desc, &facts);
  return facts;
}

std::optional<dpx::SampleForm> StoredSampleFormOf(MyMovie* movie) {
  if (movie == nullptr || movie->videoTrack() == nullptr) return std::nullopt;
  std::optional<dpx::SampleForm> form =
      dpx::SampleFormOf(movie->codecType(), static_cast<std::int16_t>(movie->depth()));
  // A description that marks its samples little-endian is believed for any form.
  if (form && movie->littleEndianMovieData()) form->wordOrder = dpx::ByteOrder::littleEndian;
  return form;
}

MovieHeader BuildMovieHeader(MyMovie* movie, const std::string& moviePath, HeaderKind kind,
                             const DecodedPictures& decoded) {
  const bool littleEndianSamples = movie != nullptr && movie->littleEndianMovieData();
  if (kind == HeaderKind::plain) {
    const ns::NSSize size = movie ? movie->frameSize() : ns::NSSize{};
    return {dpx::MakeHeaderTemplate(dpx::FrameDimensionToU32(size.width), dpx::FrameDimensionToU32(size.height)),
            littleEndianSamples};
  }
  dpx::VideoFacts facts = VideoFactsOf(movie, moviePath);
  if (kind == HeaderKind::decodedRgb) {
    facts.codec = decoded.codec;
    return {dpx::MakeMovieHeader(facts, decoded.form), false};
  }
  const std::optional<dpx::SampleForm> form = StoredSampleFormOf(movie);
  return {dpx::MakeMovieHeader(facts, form),
          form ? form->wordOrder == dpx::ByteOrder::littleEndian : littleEndianSamples};
}
