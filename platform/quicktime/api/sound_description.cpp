// Sound descriptions on a handle in the in-memory layout (sample_descriptions.h): the facts of any
// version, with the extension atoms that change how the samples read (a 'wave' atom's 'enda', a
// 'chan' layout, directly or inside 'wave'); and new descriptions for uncompressed sound. The
// description comes from an untrusted file: every atom is checked against what holds it and the
// walk stops at the first that does not fit.
#include <cstring>
#include <limits>

#include "platform/quicktime/api/call_support.h"
#include "platform/quicktime/api/movies.h"
#include "platform/quicktime/io/byte_reader.h"

namespace qt {
namespace {

using engine::LoadBE16;
using engine::LoadBE32;
using engine::StoreBE16;
using engine::StoreBE32;

constexpr OSType kWave = FOUR_CHAR_CODE("wave");
constexpr OSType kEnda = FOUR_CHAR_CODE("enda");
constexpr OSType kChan = FOUR_CHAR_CODE("chan");
constexpr OSType kFrma = FOUR_CHAR_CODE("frma");
constexpr OSType kEsds = FOUR_CHAR_CODE("esds");
constexpr OSType kAlac = FOUR_CHAR_CODE("alac");
constexpr std::size_t kAtomHeader = 8;
constexpr std::size_t kFullAtomHeader = 4;  // version and flags

// memcpy is used because p + offset need not be aligned for T. The value is taken in host order,
// and the caller must already have checked that the field lies inside the description.
template <class T>
T field(const std::uint8_t* p, std::size_t offset) {
  T v;
  std::memcpy(&v, p + offset, sizeof v);
  return v;
}

// The atoms of [p, p + n), the ones inside 'wave' too.
void readExtensions(const std::uint8_t* p, std::size_t n, SoundDescriptionInfo* out, int depth) {
  std::size_t at = 0;
  // at never passes n, because each step is first checked against n - at, so the subtraction
  // cannot wrap. Fewer than eight bytes left over are ignored.
  while (n - at >= kAtomHeader) {
    const std::uint32_t size = LoadBE32(p + at);
    const OSType type = LoadBE32(p + at + 4);
    // A size below 8 cannot cover its own header, and a size of 0 would keep the loop on the same
    // atom for ever.
    if (size < kAtomHeader || size > n - at) return;
    const std::uint8_t* body = p + at + kAtomHeader;
    const std::size_t bodySize = size - kAtomHeader;
    // Only a 'wave' at the outer level is entered. One inside another matches no branch and is
    // stepped over, so the recursion goes one level deep whatever the file holds.
    if (type == kWave && depth == 0) {
      readExtensions(body, bodySize, out, depth + 1);
    } else if (type == kEnda && bodySize >= 2) {
      // A later 'enda' replaces an earlier one, whereas 'chan', 'esds' and 'alac' keep the first
      // that yields bytes.
      out->littleEndian = LoadBE16(body) != 0;
    } else if (type == kFrma && bodySize >= 4) {
      out->originalFormat = LoadBE32(body);
    } else if (type == kChan && bodySize >= kFullAtomHeader && out->channelLayout.empty()) {
      out->channelLayout.assign(body + kFullAtomHeader, body + bodySize);
    } else if (type == kEsds && bodySize >= kFullAtomHeader && out->esds.empty()) {
      out->esds.assign(body + kFullAtomHeader, body + bodySize);
    } else if (type == kAlac && bodySize >= kFullAtomHeader && out->alac.empty()) {
      // Kept whole, size and type included, while 'chan' and 'esds' lose their header, version and
      // flags.
      out->alac.assign(p + at, p + at + size);
    }
    at += size;
  }
}

void appendAtom(std::vector<std::uint8_t>& to, OSType type, const std::vector<std::uint8_t>& body) {
  // The old length is kept as an offset, not a pointer, because resize may move the storage. The
  // size written counts the header too: a 2-byte 'enda' body gives 10.
  const std::size_t at = to.size();
  to.resize(at + kAtomHeader + body.size());
  StoreBE32(to.data() + at, static_cast<std::uint32_t>(kAtomHeader + body.size()));
  StoreBE32(to.data() + at + 4, type);
  std::memcpy(to.data() + at + kAtomHeader, body.data(), body.size());
}

}  // namespace

// The fixed fields are read first, as the version lays them out, and the atoms behind them add the
// rest. A version 1 or 2 description cut short fails with some fields already set, so out is
// meaningful only with noErr.
OSErr GetSoundDescriptionInfo(SoundDescriptionHandle desc, SoundDescriptionInfo* out) {
  if (out == nullptr) return paramErr;
  *out = SoundDescriptionInfo{};
  if (desc == nullptr || desc->size() < kSoundDescriptionV0Size) return paramErr;
  const std::uint8_t* p = desc->data();
  std::size_t limit = desc->size();
  const auto declared = field<std::int32_t>(p, offsetof(SoundDescription, descSize));
  // The declared size can only shorten the range: in a handle of 200 bytes, 150 declared gives
  // 150, while 300 or a negative value leaves 200.
  if (declared >= 0 && static_cast<std::size_t>(declared) < limit) limit = static_cast<std::size_t>(declared);
  if (limit < kSoundDescriptionV0Size) return paramErr;
  out->format = field<OSType>(p, offsetof(SoundDescription, dataFormat));
  out->version = field<std::int16_t>(p, offsetof(SoundDescription, version));
  std::size_t fixed = kSoundDescriptionV0Size;
  if (out->version == 2) {
    if (limit < kSoundDescriptionV2Size) return paramErr;
    fixed = kSoundDescriptionV2Size;
    out->sampleRate = field<double>(p, offsetof(SoundDescriptionV2, audioSampleRate));
    out->channels = field<std::uint32_t>(p, offsetof(SoundDescriptionV2, numAudioChannels));
    out->bitsPerChannel = field<std::uint32_t>(p, offsetof(SoundDescriptionV2, constBitsPerChannel));
    out->formatFlags = field<std::uint32_t>(p, offsetof(SoundDescriptionV2, formatSpecificFlags));
    out->bytesPerPacket = field<std::uint32_t>(p, offsetof(SoundDescriptionV2, constBytesPerAudioPacket));
    out->framesPerPacket = field<std::uint32_t>(p, offsetof(SoundDescriptionV2, constLPCMFramesPerAudioPacket));
  } else {
    out->channels = static_cast<std::uint16_t>(field<std::int16_t>(p, offsetof(SoundDescription, numChannels)));
    out->bitsPerChannel = static_cast<std::uint16_t>(field<std::int16_t>(p, offsetof(SoundDescription, sampleSize)));
    // Unsigned 16.16 fixed point: 0xBB800000 / 65536 is 48000, which a signed read would make
    // negative.
    out->sampleRate = field<std::uint32_t>(p, offsetof(SoundDescription, sampleRate)) / 65536.0;
    if (out->version == 1) {
      if (limit < kSoundDescriptionV1Size) return paramErr;
      fixed = kSoundDescriptionV1Size;
      out->framesPerPacket = field<std::uint32_t>(p, offsetof(SoundDescription, samplesPerPacket));
      // The frame size covers all channels: 16-bit stereo as written below has bytesPerPacket 2
      // and bytesPerFrame 4, and 4 is reported.
      out->bytesPerPacket = field<std::uint32_t>(p, offsetof(SoundDescription, bytesPerFrame));
    }
  }
  readExtensions(p + fixed, limit - fixed, out, 0);
  return noErr;
}

// Builds the description in a vector and copies it into a handle only when complete, so out stays
// empty on failure. Any version but 1 is written as version 0.
OSErr NewSoundDescription(const SoundDescriptionInfo& info, OwnedHandle* out) {
  if (out == nullptr) return paramErr;
  out->reset();
  // The form !(rate > 0) refuses NaN as well, and a rate of 65536 or more has no 16.16 form.
  if (info.channels == 0 || info.channels > 0xFFFF || !(info.sampleRate > 0) || info.sampleRate >= 65536.0)
    return paramErr;
  const bool v1 = info.version == 1;
  std::vector<std::uint8_t> bytes(v1 ? kSoundDescriptionV1Size : kSoundDescriptionV0Size, 0);
  std::uint8_t* p = bytes.data();
  auto put = [p](std::size_t offset, auto v) { std::memcpy(p + offset, &v, sizeof v); };
  put(offsetof(SoundDescription, dataFormat), info.format);
  put(offsetof(SoundDescription, version), static_cast<std::int16_t>(v1 ? 1 : 0));
  put(offsetof(SoundDescription, numChannels), static_cast<std::int16_t>(info.channels));
  // Version 1 readers take 16 here and the packet fields for the truth.
  put(offsetof(SoundDescription, sampleSize), static_cast<std::int16_t>(v1 ? 16 : info.bitsPerChannel));
  put(offsetof(SoundDescription, compressionID), static_cast<std::int16_t>(0));
  put(offsetof(SoundDescription, sampleRate), static_cast<std::uint32_t>(info.sampleRate * 65536.0 + 0.5));
  if (v1) {
    // For 24-bit stereo this gives 3 bytes per sample and per packet, and 6 per frame.
    const std::uint32_t bytesPerSample = info.bitsPerChannel / 8;
    put(offsetof(SoundDescription, samplesPerPacket), std::uint32_t{1});
    put(offsetof(SoundDescription, bytesPerPacket), bytesPerSample);
    put(offsetof(SoundDescription, bytesPerFrame), bytesPerSample * info.channels);
    put(offsetof(SoundDescription, bytesPerSample), bytesPerSample);
    std::vector<std::uint8_t> wave;
    std::vector<std::uint8_t> frma(4);
    // Atom contents are big-endian, while the fixed fields set by put are in host order.
    StoreBE32(frma.data(), info.format);
    appendAtom(wave, kFrma, frma);
    if (info.littleEndian) {
      std::vector<std::uint8_t> enda(2);
      StoreBE16(enda.data(), *info.littleEndian ? 1 : 0);
      appendAtom(wave, kEnda, enda);
    }
    wave.insert(wave.end(), {0, 0, 0, 8, 0, 0, 0, 0});  // the terminator atom
    // Growing bytes may move its storage, so p and put must not be used from here on.
    appendAtom(bytes, kWave, wave);
  }
  if (!info.channelLayout.empty()) {
    // Four zero bytes of version and flags, which readExtensions takes off again.
    std::vector<std::uint8_t> chan(kFullAtomHeader, 0);
    chan.insert(chan.end(), info.channelLayout.begin(), info.channelLayout.end());
    appendAtom(bytes, kChan, chan);
  }
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return paramErr;
  // The size is set last because the atoms decide it, and it goes in through bytes.data() since p
  // may be stale.
  const auto size = static_cast<std::int32_t>(bytes.size());
  std::memcpy(bytes.data(), &size, sizeof size);
  OwnedHandle h = NewHandle(static_cast<Size>(bytes.size()));
  if (!h) return memFullErr;
  std::memcpy(h->data(), bytes.data(), bytes.size());
  *out = std::move(h);
  return noErr;
}

}  // namespace qt
