/*
 * Gathers one record per sequence from the pipeline's calls and hands it over by movie path.
 * Between the begin and end calls, files are booked on the newest record and a single start time
 * is kept, so sequences must not overlap. An observer made for each file catches the header as it
 * is written; once the file is whole, the time code in that header becomes part of the first and
 * last file's facts.
 */
#include "report/run_recorder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "timecode/timecode.h"

namespace report {
namespace {

constexpr std::size_t kHeaderBytes = 2048;
constexpr std::size_t kTimeCodeOffset = 1920;  // the television header's time code
constexpr std::size_t kFrameRateOffset = 1724;  // the film header's frame rate

// Keeps the header of the file it is fed: the first 2048 bytes, which the writer sends first.
class HeaderObserver : public pipeline::WriteObserver {
 public:
  void wrote(std::span<const std::uint8_t> bytes) override {
    // Pieces may be of any size: after 1500 bytes, a piece of 1000 gives only its first 548. Once
    // 2048 are kept, n is 0 and the rest of the file passes by uncopied.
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

std::string DpxTimecodeText(std::uint32_t timeCode, std::uint32_t labels) {
  const std::optional<timecode::Label> label = timecode::LabelOfWord(timeCode, labels);
  return label ? label->text() : std::string();
}

std::optional<std::uint32_t> DpxTimecodeOf(std::span<const std::uint8_t> header, std::uint32_t* labels) {
  // This check covers the magic number and both fields read below, the last of which ends at byte
  // 1924.
  if (header.size() < kHeaderBytes) return std::nullopt;
  const auto be32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(header[at]) << 24 | static_cast<std::uint32_t>(header[at + 1]) << 16 |
           static_cast<std::uint32_t>(header[at + 2]) << 8 | header[at + 3];
  };
  const auto le32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(header[at + 3]) << 24 | static_cast<std::uint32_t>(header[at + 2]) << 16 |
           static_cast<std::uint32_t>(header[at + 1]) << 8 | header[at];
  };
  const bool big = std::memcmp(header.data(), "SDPX", 4) == 0;
  if (!big && std::memcmp(header.data(), "XPDS", 4) != 0) return std::nullopt;
  if (labels) {
    // Adding 0.5 before the cast rounds to the nearest whole, so 23.976 gives 24 and 29.97 gives
    // 30.
    const float rate = std::bit_cast<float>(big ? be32(kFrameRateOffset) : le32(kFrameRateOffset));
    *labels = rate > 0.0f && rate < 1000.0f ? static_cast<std::uint32_t>(rate + 0.5f) : 0;  // NaN: undefined
  }
  return big ? be32(kTimeCodeOffset) : le32(kTimeCodeOffset);
}

void RunRecorder::sequenceBegins(const pipeline::Sequence& sequence) {
  SequenceRecord record;
  record.moviePath = sequence.moviePath;
  record.folder = sequence.folder;
  record.stem = sequence.stem;
  sequences_.push_back(std::move(record));
  begun_ = std::chrono::steady_clock::now();
}

std::unique_ptr<pipeline::WriteObserver> RunRecorder::observeFile(const pipeline::Sequence&, const std::string&) {
  return std::make_unique<HeaderObserver>();
}

void RunRecorder::fileIsWhole(const pipeline::WholeFile& file) {
  if (sequences_.empty()) return;
  SequenceRecord& record = sequences_.back();
  FileEnd end{file.path, file.position, file.number, ""};
  // A null observer or one of another type leaves the timecode empty; the file is still counted.
  if (const auto* observer = dynamic_cast<const HeaderObserver*>(file.observer)) {
    std::uint32_t labels = 0;
    if (const auto timeCode = DpxTimecodeOf(observer->header(), &labels))
      end.timecode = DpxTimecodeText(*timeCode, labels);
  }
  // The first file is copied before `end` is moved from. Each later file replaces lastFile, so a
  // sequence of one file has the same facts in both.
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
  const auto it = std::find_if(sequences_.begin(), sequences_.end(),
                               [&](const SequenceRecord& s) { return s.moviePath == moviePath; });
  if (it == sequences_.end()) return std::nullopt;
  SequenceRecord taken = std::move(*it);
  sequences_.erase(it);
  return taken;
}

}  // namespace report
