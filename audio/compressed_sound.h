// Compressed sound (AAC and the like) as the sound reader takes it: the decoder's set-up from the
// sound description (mp4a: the AudioSpecificConfig inside the esds's ES descriptor), and the
// media's packets decoded in order into PCM frames of the track's form, served by media frame.
// Reading goes forward; a read before what was decoded starts the decoding again from the first
// packet.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "codec/sound_decoder.h"
#include "platform/quicktime/api/movies.h"

namespace audio {

// The DecoderSpecificInfo bytes of an esds payload (after its version and flags); none when the
// descriptors do not hold one, every length checked.
std::optional<std::vector<std::uint8_t>> DecoderSpecificInfoOf(std::span<const std::uint8_t> esds);

// The objectTypeIndication of an esds payload's DecoderConfigDescriptor (0x40: MPEG-4 audio, whose
// DecoderSpecificInfo tells AAC from ALS; 0x6B, 0x69: MPEG-1/2 audio, which has none); none when
// the descriptors do not hold one.
std::optional<std::uint8_t> ObjectTypeIndicationOf(std::span<const std::uint8_t> esds);
bool IsMpegAudioObjectType(std::uint8_t objectType);

class DecodedFrames {
 public:
  DecodedFrames(const codec::SoundDecoderFactory& decoders, const codec::SoundStreamDescription& stream,
                codec::PcmFormat form, qt::Media media, std::uint32_t frameBytes);
  // `count` frames from media frame `first` into `to`; frames past the decoded sound's end are
  // silence. False, with error(), when the sound cannot be read or decoded.
  bool read(std::uint64_t first, std::uint64_t count, std::uint8_t* to);
  const std::string& error() const { return error_; }

 private:
  bool restart();
  bool decodeMore();  // false at the sound's end or on failure

  const codec::SoundDecoderFactory& decoders_;
  codec::SoundStreamDescription stream_;
  codec::PcmFormat form_;
  qt::Media media_;
  std::uint32_t frameBytes_;
  std::unique_ptr<codec::SoundDecoder> decoder_;
  long nextPacket_ = 1;  // the media sample sent next
  long packets_ = 0;
  bool finished_ = false;
  bool ended_ = false;
  std::vector<std::uint8_t> packet_;
  std::vector<std::uint8_t> decoded_;  // frames from decodedStart_ on
  std::uint64_t decodedStart_ = 0;
  std::string error_;
};

}  // namespace audio
