/*
 * Finds a WAV file's parts by walking its chunks from byte 12: an 8-byte header is read, a few
 * small bodies are looked into, and the size leads to the next header. ReadWavFile gathers what
 * comes before the data chunk and returns there, so the format must come first, and so must the
 * ds64 sizes of an RF64 file. ReadWavDescription makes the same walk on its own for the bext text
 * and needs no format. The two share no state beyond the byte helpers and constants.
 */
#include "audio/wav_reader.h"

#include <cstring>

#include "platform/foundation/file_descriptor.h"

namespace audio {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// Counted from the start of the bext body: description 256, originator 32, its reference 32, date
// 10 and time 8 bytes make 338.
constexpr std::size_t kBextTimeReference = 338;
constexpr std::size_t kBextDescription = 256;

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p) {
  // The top byte is made unsigned before the shift, as 0x80 or more moved up 24 bits does not fit
  // an int.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t le64(const std::uint8_t* p) { return le32(p) | std::uint64_t{le32(p + 4)} << 32; }

// The samples a format chunk describes; why not in *problem.
bool parseFormat(const std::vector<std::uint8_t>& b, WavFormat* f, std::string* problem) {
  if (b.size() < 16) {
    *problem = "its format chunk is " + std::to_string(b.size()) + " bytes";
    return false;
  }
  std::uint16_t tag = le16(b.data());
  f->channels = le16(b.data() + 2);
  f->sampleRate = le32(b.data() + 4);
  const std::uint16_t blockAlign = le16(b.data() + 12);
  f->form.bits = le16(b.data() + 14);
  f->channelMask = 0;
  if (tag == kFormatExtensible) {
    if (b.size() < 40) {
      *problem = "its extensible format chunk is " + std::to_string(b.size()) + " bytes";
      return false;
    }
    f->channelMask = le32(b.data() + 20);
    // From here on the checks see the plain tag, so an extensible file passes the same ones as a
    // plain file.
    tag = le16(b.data() + 24);  // the sub-format GUID's first field
  }
  if (tag != kFormatPcm && tag != kFormatFloat) {
    *problem = "its samples are of format " + std::to_string(tag) + ", not PCM or float";
    return false;
  }
  f->form.bigEndian = false;
  // The depth decides the sign: 8-bit integer samples are unsigned in a WAV file, wider ones
  // signed.
  f->form.kind = tag == kFormatFloat ? SampleKind::floatingPoint
                 : f->form.bits == 8 ? SampleKind::unsignedInteger
                                     : SampleKind::signedInteger;
  const bool depthOk = tag == kFormatFloat ? (f->form.bits == 32 || f->form.bits == 64)
                                           : (f->form.bits == 8 || f->form.bits == 16 || f->form.bits == 24 ||
                                              f->form.bits == 32);
  if (!depthOk) {
    *problem = std::to_string(f->form.bits) + "-bit samples";
    return false;
  }
  // The block size must agree with the channels and depth: two channels of 3-byte samples need 6,
  // and a file that says 8 is refused.
  if (f->channels == 0 || f->sampleRate == 0 || blockAlign != f->bytesPerFrame()) {
    *problem = std::to_string(f->channels) + " channels at " + std::to_string(f->sampleRate) +
               " Hz in blocks of " + std::to_string(blockAlign) + " bytes";
    return false;
  }
  return true;
}

}  // namespace

std::optional<WavFileInfo> ReadWavFile(int fd, std::uint64_t size, std::string* problem) {
  std::uint8_t head[12];
  if (size < 12 || !ns::ReadFullyAt(fd, 0, head, 12) || std::memcmp(head + 8, "WAVE", 4) != 0 ||
      (std::memcmp(head, "RIFF", 4) != 0 && std::memcmp(head, "RF64", 4) != 0)) {
    *problem = "not a WAV file";
    return std::nullopt;
  }
  WavFileInfo info;
  info.rf64 = std::memcmp(head, "RF64", 4) == 0;
  std::optional<std::uint64_t> ds64Data;
  bool haveFormat = false;
  std::uint64_t at = 12;
  while (size - at >= 8) {
    std::uint8_t ch[8];
    if (!ns::ReadFullyAt(fd, at, ch, 8)) break;
    std::uint64_t bytes = le32(ch + 4);
    if (std::memcmp(ch, "data", 4) == 0) {
      // An RF64 file's 32-bit field holds 0xFFFFFFFF when the real size is in ds64; any other
      // value is taken as it stands.
      if (info.rf64 && bytes == 0xFFFFFFFFu && ds64Data) bytes = *ds64Data;
      // Compared by subtraction, since a 64-bit size from ds64 added to the offset could wrap
      // round.
      if (bytes > size - at - 8) {
        *problem = "its data chunk of " + std::to_string(bytes) + " bytes runs past the file's end";
        return std::nullopt;
      }
      // Leaves for the message after the loop, which tells a missing format from missing data.
      if (!haveFormat) break;
      info.dataOffset = at + 8;
      info.dataBytes = bytes;
      return info;
    }
    if (bytes > size - at - 8) break;
    if (std::memcmp(ch, "ds64", 4) == 0 && bytes >= 16) {
      std::uint8_t d[16];
      if (!ns::ReadFullyAt(fd, at + 8, d, 16)) break;
      // The body starts with the 64-bit RIFF size; the data size is the second field.
      ds64Data = le64(d + 8);
    } else if (std::memcmp(ch, "fmt ", 4) == 0 && bytes <= 64) {
      info.formatBody.resize(bytes);
      if (!ns::ReadFullyAt(fd, at + 8, info.formatBody.data(), bytes)) break;
      if (!parseFormat(info.formatBody, &info.format, problem)) return std::nullopt;
      haveFormat = true;
    } else if (std::memcmp(ch, "bext", 4) == 0 && bytes >= kBextTimeReference + 8) {
      std::uint8_t t[8];
      if (!ns::ReadFullyAt(fd, at + 8 + kBextTimeReference, t, 8)) break;
      info.timeReference = le64(t);
    }
    // An odd body is followed by a pad byte its size does not count: 5 bytes of body move the walk
    // on by 14.
    at += 8 + bytes + bytes % 2;
  }
  *problem = haveFormat ? "it has no data chunk" : "it has no format chunk before its data";
  return std::nullopt;
}

std::optional<std::string> ReadWavDescription(int fd, std::uint64_t size) {
  std::uint8_t head[12];
  if (size < 12 || !ns::ReadFullyAt(fd, 0, head, 12) || std::memcmp(head + 8, "WAVE", 4) != 0 ||
      (std::memcmp(head, "RIFF", 4) != 0 && std::memcmp(head, "RF64", 4) != 0))
    return std::nullopt;
  std::uint64_t at = 12;
  while (size - at >= 8) {
    std::uint8_t ch[8];
    if (!ns::ReadFullyAt(fd, at, ch, 8) || std::memcmp(ch, "data", 4) == 0) break;
    const std::uint64_t bytes = le32(ch + 4);
    if (bytes > size - at - 8) break;
    if (std::memcmp(ch, "bext", 4) == 0) {
      std::uint8_t text[kBextDescription] = {};
      const std::size_t n = bytes < kBextDescription ? static_cast<std::size_t>(bytes) : kBextDescription;
      if (!ns::ReadFullyAt(fd, at + 8, text, n)) break;
      const char* chars = reinterpret_cast<const char*>(text);
      // A description that fills its whole field has no NUL, so the length is bounded by n.
      return std::string(chars, strnlen(chars, n));
    }
    at += 8 + bytes + bytes % 2;
  }
  // Also the answer when the walk stops early, at a failed read or a chunk longer than the file.
  return std::string();
}

}  // namespace audio
