/*
 * Walks MPEG-4 descriptors to find a decoder's set-up and turns a media's packets into PCM that is
 * served by frame number. The descriptor functions share one route: ES descriptor, then decoder
 * config, then the field wanted. DecodedFrames keeps one window of decoded frames, from
 * decodedStart_ on; read() copies from it, drops it when it lies before the frame wanted and has
 * decodeMore() refill it. A read behind the window, or the first read, goes through restart(),
 * which opens a new decoder at packet 1.
 */
#include "audio/compressed_sound.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/foundation/file_descriptor.h"

namespace audio {
namespace {

constexpr std::uint8_t kEsDescriptor = 3;
constexpr std::uint8_t kDecoderConfig = 4;
constexpr std::uint8_t kDecoderSpecificInfo = 5;

// A descriptor's tag and length (one to four bytes of seven bits each) at `at`; false past the end.
bool descriptorAt(std::span<const std::uint8_t> b, std::size_t& at, std::uint8_t* tag, std::size_t* length) {
  if (at >= b.size()) return false;
  *tag = b[at++];
  *length = 0;
  // Each byte adds seven bits, and a clear top bit ends the length: 80 80 80 22 (hex) gives 34, as
  // 22 does alone.
  for (int i = 0; i < 4; ++i) {
    if (at >= b.size()) return false;
    const std::uint8_t v = b[at++];
    *length = (*length << 7) | (v & 0x7F);
    // A length is accepted only when that many bytes remain, so callers can slice by it without
    // checking again.
    if ((v & 0x80) == 0) return *length <= b.size() - at;
  }
  return false;
}

}  // namespace

namespace {

// The DecoderConfigDescriptor's bytes (its objectTypeIndication first) inside the ES descriptor
// of an esds payload; empty when there is none.
std::span<const std::uint8_t> decoderConfigOf(std::span<const std::uint8_t> esds) {
  std::size_t at = 0;
  std::uint8_t tag = 0;
  std::size_t length = 0;
  // The three bytes needed are the two of the ES_ID and the flags read at `at + 2`.
  if (!descriptorAt(esds, at, &tag, &length) || tag != kEsDescriptor || length < 3) return {};
  const std::size_t esEnd = at + length;
  const std::uint8_t flags = esds[at + 2];
  at += 3;
  if (flags & 0x80) at += 2;                            // dependsOn_ES_ID
  // The URL's own length byte is read only when it lies inside the descriptor; the skips may pass
  // the end, which the check against esEnd then catches.
  if (flags & 0x40) at += at < esEnd ? 1u + esds[at] : 0u;  // URL
  if (flags & 0x20) at += 2;                            // OCR_ES_ID
  if (at >= esEnd) return {};
  // The span is cut at the ES descriptor's end, so the config's length is measured against its
  // parent and not the whole payload.
  const auto es = esds.first(esEnd);
  // Thirteen bytes are the config's fixed fields; callers index up to them on the strength of this
  // check.
  if (!descriptorAt(es, at, &tag, &length) || tag != kDecoderConfig || length < 13) return {};
  return es.subspan(at, length);
}

}  // namespace

// A DecoderSpecificInfo of length 0 gives an empty vector, which differs from nullopt, the answer
// when the descriptor is absent.
std::optional<std::vector<std::uint8_t>> DecoderSpecificInfoOf(std::span<const std::uint8_t> esds) {
  const std::span<const std::uint8_t> config = decoderConfigOf(esds);
  if (config.empty()) return std::nullopt;
  std::size_t at = 13;  // object type, stream type, buffer size, bit rates
  std::uint8_t tag = 0;
  std::size_t length = 0;
  if (!descriptorAt(config, at, &tag, &length) || tag != kDecoderSpecificInfo) return std::nullopt;
  return std::vector<std::uint8_t>(config.begin() + static_cast<std::ptrdiff_t>(at),
                                   config.begin() + static_cast<std::ptrdiff_t>(at + length));
}

std::optional<std::uint8_t> ObjectTypeIndicationOf(std::span<const std::uint8_t> esds) {
  const std::span<const std::uint8_t> config = decoderConfigOf(esds);
  if (config.empty()) return std::nullopt;
  return config[0];
}

bool IsMpegAudioObjectType(std::uint8_t objectType) {
  // MPEG-1 audio (0x6B) and MPEG-2 audio (0x69): layers 1 to 3, MP3 as .mp4 files carry it.
  return objectType == 0x6B || objectType == 0x69;
}

// The factory is held by reference and used at each restart, so it must outlive this object.
DecodedFrames::DecodedFrames(const codec::SoundDecoderFactory& decoders, const codec::SoundStreamDescription& stream,
                             codec::PcmFormat form, qt::Media media, std::uint32_t frameBytes)
    : decoders_(decoders), stream_(stream), form_(form), media_(media), frameBytes_(frameBytes) {
  packets_ = std::max<long>(0, qt::GetMediaSampleCount(media));
}

bool DecodedFrames::restart() {
  std::string why;
  decoder_ = decoders_.open(stream_, form_, &why);
  if (!decoder_) {
    error_ = "its sound cannot be decoded: " + why;
    return false;
  }
  nextPacket_ = 1;
  finished_ = false;
  ended_ = false;
  decoded_.clear();
  decodedStart_ = 0;
  return true;
}

bool DecodedFrames::decodeMore() {
  while (true) {
    // Output is drained before another packet is sent; a result without frames only means asking
    // again.
    if (std::optional<codec::DecodedSound> out = decoder_->next()) {
      if (!out->error.empty()) {
        error_ = "its sound cannot be decoded: " + out->error;
        return false;
      }
      decoded_.insert(decoded_.end(), out->pcm.begin(), out->pcm.end());
      if (out->frames > 0) return true;
      continue;
    }
    if (nextPacket_ <= packets_) {
      qt::MediaSampleLocation where;
      if (qt::GetMediaSampleLocation(media_, nextPacket_, &where) != qt::noErr) {
        error_ = "its sound cannot be read (" + qt::GetMoviesErrorText() + ")";
        return false;
      }
      packet_.resize(where.size);
      if (where.memory != nullptr) {
        std::memcpy(packet_.data(), where.memory, where.size);
      } else if (!ns::ReadFullyAt(where.fd, where.offset, packet_.data(), where.size)) {
        error_ = std::string("its sound cannot be read: ") + std::strerror(errno);
        return false;
      }
      // Media samples count from 1, the decoder's packets from 0.
      decoder_->send(nextPacket_ - 1, packet_);
      ++nextPacket_;
    } else if (!finished_) {
      // Finishing happens once, after the last packet; the loop then goes on draining what the
      // decoder still held.
      decoder_->finish();
      finished_ = true;
    } else {
      ended_ = true;
      return false;
    }
  }
}

bool DecodedFrames::read(std::uint64_t first, std::uint64_t count, std::uint8_t* to) {
  if ((!decoder_ || first < decodedStart_) && !restart()) return false;
  while (count > 0) {
    // With 1024-frame packets and a first read at frame 3000, windows starting at 0 and 1024 are
    // dropped, and the one at 2048 serves it from index 952.
    const std::uint64_t have = decoded_.size() / frameBytes_;
    if (first < decodedStart_ + have) {
      const std::uint64_t from = first - decodedStart_;
      const std::uint64_t n = std::min(count, have - from);
      std::memcpy(to, decoded_.data() + from * frameBytes_, n * frameBytes_);
      to += n * frameBytes_;
      first += n;
      count -= n;
      continue;
    }
    // What lies before `first` is not asked for again (reads go forward): memory stays one
    // packet's.
    decodedStart_ += have;
    decoded_.clear();
    if (ended_ || !decodeMore()) {
      // decodeMore() returns false for both the end and a failure; only a failure leaves text in
      // error_.
      if (!error_.empty()) return false;
      std::memset(to, 0, count * frameBytes_);  // past the decoded sound's end
      return true;
    }
  }
  return true;
}

}  // namespace audio
