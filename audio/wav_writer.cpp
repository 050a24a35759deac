/*
 * Builds the whole header in memory from the frame count given to open, then lets samples through
 * until exactly that many bytes have come. The sizes are therefore final before the first sample,
 * and nothing is gone back to, which lets the observer see the bytes in file order. Calls go open,
 * append as often as needed, then finish, which commits the file only when the announced and
 * appended bytes agree. Header, samples and pad byte all pass through the private write.
 */
#include "audio/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace audio {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr std::size_t kDs64Body = 28;  // RIFF size, data size, sample count (64-bit each), table length

void le16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void le32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void le64(std::vector<std::uint8_t>& b, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void id(std::vector<std::uint8_t>& b, const char* four) { b.insert(b.end(), four, four + 4); }

// The size field leaves out the pad byte: a body of 5 bytes is stored as 14, with 5 as its size.
void chunk(std::vector<std::uint8_t>& b, const char* four, const std::vector<std::uint8_t>& body) {
  id(b, four);
  le32(b, static_cast<std::uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() % 2 != 0) b.push_back(0);  // chunks start on even offsets
}

}  // namespace

std::vector<std::uint8_t> FormatChunkBody(const WavFormat& f) {
  const bool isFloat = f.form.kind == SampleKind::floatingPoint;
  // The plain tags say nothing of speakers: a file whose speakers are known says them.
  const bool extensible = f.channels > 2 || (!isFloat && f.form.bits > 16) || (isFloat && f.form.bits != 32) ||
                          f.channelMask != 0;
  std::vector<std::uint8_t> b;
  // The body is 16 bytes for a plain tag and 40 for the extensible one, whose real tag moves into
  // the sub-format GUID.
  le16(b, extensible ? kFormatExtensible : isFloat ? kFormatFloat : kFormatPcm);
  le16(b, static_cast<std::uint16_t>(f.channels));
  le32(b, f.sampleRate);
  le32(b, f.sampleRate * f.bytesPerFrame());
  le16(b, static_cast<std::uint16_t>(f.bytesPerFrame()));
  le16(b, static_cast<std::uint16_t>(f.form.bits));
  if (!extensible) return b;
  // The bytes still to come: valid bits 2, speaker mask 4, GUID 16.
  le16(b, 22);
  le16(b, static_cast<std::uint16_t>(f.form.bits));  // valid bits
  le32(b, f.channelMask);
  // The sub-format GUID: the format tag, then 0000-0010-8000-00AA00389B71.
  le32(b, isFloat ? kFormatFloat : kFormatPcm);
  const std::uint8_t tail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  b.insert(b.end(), tail, tail + 12);
  return b;
}

bool WavWriter::open(const std::string& path, const WavFormat& format, const std::vector<WavChunk>& chunks,
                     std::uint64_t frames, std::uint64_t rf64Above, WavBytesObserver observer) {
  observer_ = std::move(observer);
  dataBytes_ = 0;
  const std::uint64_t frameBytes = format.bytesPerFrame();
  // Keeps the product below half the 64-bit range, which leaves room to add the header's size to
  // it.
  if (frameBytes == 0 || frames > UINT64_MAX / 2 / frameBytes) {
    errno = EINVAL;
    return false;
  }
  announced_ = frames * frameBytes;
  std::vector<std::uint8_t> h;
  id(h, "RIFF");
  le32(h, 0);
  id(h, "WAVE");
  const std::size_t ds64At = h.size();
  // Exactly as long as a ds64 chunk, 8 + 28 = 36 bytes, so either can stand here without moving
  // what follows.
  chunk(h, "JUNK", std::vector<std::uint8_t>(kDs64Body, 0));
  chunk(h, "fmt ", FormatChunkBody(format));
  for (const WavChunk& c : chunks) chunk(h, c.id, c.body);
  id(h, "data");
  le32(h, 0);
  // Leaves out the first 8 bytes, and counts the pad byte that finish will write. For 100 frames
  // of 16-bit mono without speakers or extra chunks the header is 12 + 36 + 24 + 8 = 80 bytes, so
  // the size is 72 + 200 = 272.
  const std::uint64_t riffSize = h.size() - 8 + announced_ + announced_ % 2;
  rf64_ = riffSize > rf64Above;
  // The sizes, known before the first sample: RF64 keeps its 64-bit ones in ds64.
  std::vector<std::uint8_t> size;
  le32(size, rf64_ ? 0xFFFFFFFFu : static_cast<std::uint32_t>(riffSize));
  std::copy(size.begin(), size.end(), h.begin() + 4);
  size.clear();
  le32(size, rf64_ ? 0xFFFFFFFFu : static_cast<std::uint32_t>(announced_));
  // The data chunk's size is the header's last field, so nothing may be added to h after it.
  std::copy(size.begin(), size.end(), h.end() - 4);
  if (rf64_) {
    std::vector<std::uint8_t> ds64;
    id(ds64, "ds64");
    le32(ds64, kDs64Body);
    le64(ds64, riffSize);
    le64(ds64, announced_);
    le64(ds64, frames);
    le32(ds64, 0);  // no table of other chunks' sizes
    std::copy(ds64.begin(), ds64.end(), h.begin() + static_cast<std::ptrdiff_t>(ds64At));
    std::memcpy(h.data(), "RF64", 4);
  }
  if (!file_.open(path)) return false;
  return write(h);
}

bool WavWriter::write(std::span<const std::uint8_t> bytes) {
  if (!file_.append(bytes)) return false;
  // Called after the append has succeeded, so a checksum never takes in bytes the file refused.
  if (observer_) observer_(bytes);
  return true;
}

bool WavWriter::append(std::span<const std::uint8_t> frames) {
  // A piece that would pass the announced size is refused whole: with 600 bytes announced and 400
  // written, 300 more write nothing. dataBytes_ never exceeds announced_, so the subtraction
  // cannot wrap.
  if (frames.size() > announced_ - dataBytes_) {
    errno = EINVAL;
    return false;
  }
  if (!write(frames)) return false;
  dataBytes_ += frames.size();
  return true;
}

bool WavWriter::finish() {
  if (dataBytes_ != announced_) {
    file_.abandon();
    // Set after abandon, whose own work could otherwise change errno.
    errno = EINVAL;
    return false;
  }
  static constexpr std::uint8_t kPad[1] = {0};
  // Goes through write so that the observer gets it too, but stays out of dataBytes_, as it is no
  // sample.
  if (dataBytes_ % 2 != 0 && !write(kPad)) return false;
  return file_.commit();
}

}  // namespace audio
