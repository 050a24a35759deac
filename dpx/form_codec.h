// Which QuickTime codec stores the image data of a DPX file exactly as they are: the way back from
// a DPX form (descriptor, bit depth, packing, word order, row padding) to a movie's codec, so that
// a sequence can become a movie again without touching a pixel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mov2dpx/dpx/codec_description.h"
#include "mov2dpx/dpx/header_reader.h"

namespace dpx {

struct StoredCodec {
  std::uint32_t codec = 0;  // the sample description's compressor type
  // The movie marks its samples little-endian (a DpxE extension of 0): a codec of big-endian
  // words whose files hold them little-endian.
  bool littleEndianWords = false;
  // Bytes of every frame; 0 for a codec whose frames differ in size (compressed), whose payloads
  // are taken whole.
  std::uint64_t frameBytes = 0;
  std::int16_t depth = 24;  // the description's depth
};

// The codec whose samples are exactly the image data that the header describes; none, with the
// reason in *why, when no codec stores them as they are.
std::optional<StoredCodec> CodecForForm(const HeaderReading& reading, std::string* why);

// The codec that the files' header records (written by this program) or that the user names, for
// files whose header is read: a codec of a known form gets that form's frame size, any other one
// takes each payload whole. None, with the reason, for a codec whose samples cannot be decoded
// without setup data that a DPX file does not keep (H.264, HEVC, MPEG-4, AV1, VP9). A depth (the
// files' recorded one; 0 for none) other than the one of the codec's form takes payloads whole at
// that depth ('raw ' at 16 and 32 bits).
std::optional<StoredCodec> CodecNamed(std::uint32_t codec, const HeaderReading& reading, std::string* why,
                                      std::int16_t depth = 0);

// Whether the header's image form is the one a codec of a known form stores (true for another
// codec, whose form is not known); false, with the reason, when a description names a codec the
// image data cannot be. With a depth (the recorded one), only the codec's form at that depth counts.
bool HeaderFormFitsCodec(std::uint32_t codec, const HeaderReading& reading, std::string* why,
                         std::int16_t depth = 0);

// The codec named in the first image element's description by this program's conversion
// ("QuickTime r210"); none for other descriptions.
std::optional<std::uint32_t> RecordedCodec(const HeaderReading& reading);
// All that description records (depth, fiel); none for other descriptions.
std::optional<RecordedVideo> RecordedVideoOf(const HeaderReading& reading);

}  // namespace dpx
