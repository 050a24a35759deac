#include "report/run_recorder.h"

#include <algorithm>
#include <cstring>

namespace report {
namespace {

constexpr std::size_t kHeaderBytes = 2048;
constexpr std::size_t kTimeCodeOffset = 1920;  // the television header's time code

// Keeps the header of the file it is fed: the first 2048 bytes, which the writer sends first.
class HeaderObserver : public pipeline::WriteObserver {
 public:
  void wrote(std::span<const std::uint8_t> bytes) override {
    const std::size_t n = std::min(bytes.size(), kHeaderBytes - kept_);
    std::memcpy(header_ + kept_, bytes.data(), n);
    kept_ += n;
  }
  std::span<const std::uint8_t> header() const { return {header_, kept_}; }

 private:
  std::uint8_t header_[kHeaderBytes] = {};
  std::size_t kept_ = 0;
};

}  // namespace

std::string DpxTimecodeText(std::uint32_t timeCode) {
  if (timeCode == 0xFFFFFFFFu) return "";
  std::string text;
  for (int shift = 28; shift >= 0; shift -= 4) {
    const unsigned digit = (timeCode >> shift) & 0xFu;
    if (digit > 9) return "";  // not BCD: no time code a reader could show
    text += static_cast<char>('0' + digit);
    if (shift % 8 == 0 && shift > 0) text += ':';
  }
  return text;
}

std::optional<std::uint32_t> DpxTimecodeOf(std::span<const std::uint8_t> header) {
  if (header.size() < kHeaderBytes) return std::nullopt;
  const auto be32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(header[at]) << 24 | static_cast<std::uint32_t>(header[at + 1]) << 16 |
           static_cast<std::uint32_t>(header[at + 2]) << 8 | header[at + 3];
  };
  const auto le32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(header[at + 3]) << 24 | static_cast<std::uint32_t>(header[at + 2]) << 16 |
           static_cast<std::uint32_t>(header[at + 1]) << 8 | header[at];
  };
  if (std::memcmp(header.data(), "SDPX", 4) == 0) return be32(kTimeCodeOffset);
  if (std::memcmp(header.data(), "XPDS", 4) == 0) return le32(kTimeCodeOffset);
  return std::nullopt;
}

void RunRecorder::sequenceBegins(const pipeline::Sequence& sequence) {
  SequenceRecord record;
  record.moviePath = sequence.moviePath;
  record.folder = sequence.folder;
  record.stem = sequence.stem;
  sequences_.push_back(std::move(record));
  taken_.push_back(false);
  begun_ = std::chrono::steady_clock::now();
}

std::unique_ptr<pipeline::WriteObserver> RunRecorder::observeFile(const pipeline::Sequence&, const std::string&) {
  return std::make_unique<HeaderObserver>();
}

void RunRecorder::fileIsWhole(const pipeline::WholeFile& file) {
  if (sequences_.empty()) return;
  SequenceRecord& record = sequences_.back();
  FileEnd end{file.path, file.position, file.number, ""};
  if (const auto* observer = dynamic_cast<const HeaderObserver*>(file.observer)) {
    if (const auto timeCode = DpxTimecodeOf(observer->header())) end.timecode = DpxTimecodeText(*timeCode);
  }
  if (!record.firstFile) record.firstFile = end;
  record.lastFile = std::move(end);
  if (file.kept) {
    ++record.filesKept;
    record.bytesKept += file.size;
  } else {
    ++record.filesWritten;
    record.bytesWritten += file.size;
  }
}

void RunRecorder::sequenceEnds(const pipeline::Sequence&, const pipeline::SequenceEnd& end) {
  if (sequences_.empty()) return;
  SequenceRecord& record = sequences_.back();
  record.ended = true;
  record.canceled = end.canceled;
  record.failed = end.failed;
  record.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun_).count();
}

std::optional<SequenceRecord> RunRecorder::take(const std::string& moviePath) {
  for (std::size_t i = 0; i < sequences_.size(); ++i) {
    if (taken_[i] || sequences_[i].moviePath != moviePath) continue;
    taken_[i] = true;
    return sequences_[i];
  }
  return std::nullopt;
}

}  // namespace report
