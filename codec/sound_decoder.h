// The decoder of a movie's compressed sound samples (AAC and the like): packets in, interleaved PCM
// out. Sound that is stored as PCM needs none of this; its samples are read as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace codec {

// What the movie's sound sample description says about its samples.
struct SoundStreamDescription {
  // The description's four-character code, e.g. 0x6D703461 (mp4a); '.mp3' for MPEG audio in mp4a
  // (the esds's object type 0x6B or 0x69), which is MP3 frames as '.mp3' holds them.
  std::uint32_t formatType = 0;
  std::uint32_t sampleRate = 0;  // samples per second per channel
  std::uint32_t channels = 0;
  // The codec's set-up bytes as stored: for mp4a the DecoderSpecificInfo of the esds (the
  // AudioSpecificConfig, which tells AAC from MPEG-4 ALS), for alac the 'alac' atom whole (its
  // header first); empty where the format has none.
  std::vector<std::uint8_t> configuration;
};

// How decoded samples are laid out: interleaved, little-endian, channel order as decoded.
enum class PcmFormat : std::uint8_t {
  kSigned16,
  kSigned24,  // three bytes per sample, as a 24-bit WAV file stores them
  kSigned32,
  kFloat32,
};

// The PCM of one packet, or why it has none.
struct DecodedSound {
  std::int64_t packet = 0;             // the number its packet was sent with
  std::uint32_t frames = 0;            // samples per channel
  std::span<const std::uint8_t> pcm;   // valid until the next call on the decoder; empty on failure
  std::string error;
};

// Decodes the packets of one sound track, on one thread at a time.
class SoundDecoder {
 public:
  virtual ~SoundDecoder() = default;
  // Hands over a packet, in decoding order; the bytes are copied before it returns.
  virtual void send(std::int64_t packet, std::span<const std::uint8_t> bytes) = 0;
  // No more packets follow.
  virtual void finish() = 0;
  // The next packet's outcome, in order; none while the decoder waits for more (or has given all).
  virtual std::optional<DecodedSound> next() = 0;
};

class SoundDecoderFactory {
 public:
  virtual ~SoundDecoderFactory() = default;
  virtual bool canDecode(std::uint32_t formatType) const = 0;
  // The form that holds every decoded sample of the stream as its source had it: 32-bit float
  // for a lossless codec whose samples are floating point, 32-bit integers for a lossless one of
  // more than 24 bits, 24-bit integers otherwise (a lossy codec's sound, computed in floating
  // point, carries no more than 24 bits of meaning). None, with the reason in *why, when no
  // decoder takes the stream.
  virtual std::optional<PcmFormat> sourceForm(const SoundStreamDescription& stream, std::string* why) const = 0;
  // Whether the stream's codec drops anything of its source (AAC, AC-3, MP3): its decode is then
  // computed in floating point and may differ by a rounding step from one build of the decoder to
  // another, where a lossless codec's (ALAC, ALS) gives its source's samples exactly.
  virtual bool lossy(const SoundStreamDescription& stream) const = 0;
  // A decoder for the track, or null with the reason in *why.
  virtual std::unique_ptr<SoundDecoder> open(const SoundStreamDescription& stream, PcmFormat format,
                                             std::string* why) const = 0;
};

}  // namespace codec
