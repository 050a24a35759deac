#include "audio/wav_writer.h"

#include <unistd.h>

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

void chunk(std::vector<std::uint8_t>& b, const char* four, const std::vector<std::uint8_t>& body) {
  id(b, four);
  le32(b, static_cast<std::uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() % 2 != 0) b.push_back(0);  // chunks start on even offsets
}

bool writeAt(int fd, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> FormatChunkBody(const WavFormat& f) {
  const bool isFloat = f.form.kind == SampleKind::floatingPoint;
  // The plain tags say nothing of speakers: a file whose speakers are known says them.
  const bool extensible = f.channels > 2 || (!isFloat && f.form.bits > 16) || (isFloat && f.form.bits != 32) ||
                          f.channelMask != 0;
  std::vector<std::uint8_t> b;
  le16(b, extensible ? kFormatExtensible : isFloat ? kFormatFloat : kFormatPcm);
  le16(b, static_cast<std::uint16_t>(f.channels));
  le32(b, f.sampleRate);
  le32(b, f.sampleRate * f.bytesPerFrame());
  le16(b, static_cast<std::uint16_t>(f.bytesPerFrame()));
  le16(b, static_cast<std::uint16_t>(f.form.bits));
  if (!extensible) return b;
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
                     std::uint64_t rf64Above) {
  rf64Above_ = rf64Above;
  rf64_ = false;
  dataBytes_ = 0;
  bytesPerFrame_ = format.bytesPerFrame();
  if (!file_.open(path)) return false;
  std::vector<std::uint8_t> h;
  id(h, "RIFF");
  le32(h, 0);
  id(h, "WAVE");
  chunk(h, "JUNK", std::vector<std::uint8_t>(kDs64Body, 0));
  chunk(h, "fmt ", FormatChunkBody(format));
  for (const WavChunk& c : chunks) chunk(h, c.id, c.body);
  id(h, "data");
  le32(h, 0);
  dataOffset_ = h.size();
  return file_.append(h);
}

bool WavWriter::append(std::span<const std::uint8_t> frames) {
  if (!file_.append(frames)) return false;
  dataBytes_ += frames.size();
  return true;
}

bool WavWriter::finish() {
  if (dataBytes_ % 2 != 0 && !file_.append(std::vector<std::uint8_t>{0})) return false;
  const std::uint64_t riffSize = dataOffset_ - 8 + dataBytes_ + dataBytes_ % 2;
  rf64_ = riffSize > rf64Above_;
  const int fd = file_.fd();
  std::vector<std::uint8_t> head;
  id(head, rf64_ ? "RF64" : "RIFF");
  le32(head, rf64_ ? 0xFFFFFFFFu : static_cast<std::uint32_t>(riffSize));
  bool ok = writeAt(fd, 0, head);
  if (ok && rf64_) {
    std::vector<std::uint8_t> ds64;
    id(ds64, "ds64");
    le32(ds64, kDs64Body);
    le64(ds64, riffSize);
    le64(ds64, dataBytes_);
    le64(ds64, bytesPerFrame_ == 0 ? 0 : dataBytes_ / bytesPerFrame_);
    le32(ds64, 0);
    ok = writeAt(fd, 12, ds64);
  }
  if (ok) {
    std::vector<std::uint8_t> size;
    le32(size, rf64_ ? 0xFFFFFFFFu : static_cast<std::uint32_t>(dataBytes_));
    ok = writeAt(fd, dataOffset_ - 4, size);
  }
  if (!ok) {
    const int why = errno != 0 ? errno : EIO;
    file_.abandon();
    errno = why;
    return false;
  }
  return file_.commit();
}

}  // namespace audio
