// Helpers of the translator tests: a fresh folder per case, the header-size lines, recording callbacks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dpx/DPXHeader.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"
#include "translator/DpxProgressCallback.h"

namespace trtest {

using Bytes = std::vector<std::uint8_t>;

// An empty folder of the build tree, for one test case.
inline std::filesystem::path freshDir(const std::string& name) { return m2dtest::FreshDir("translator", name); }

inline DPXHeader headerOfFile(const Bytes& file) {
  DPXHeader h{};
  if (file.size() >= sizeof h) std::memcpy(&h, file.data(), sizeof h);
  return h;
}

inline std::uint32_t readBE32(const Bytes& b, std::size_t off) {
  return (std::uint32_t{b[off]} << 24) | (std::uint32_t{b[off + 1]} << 16) | (std::uint32_t{b[off + 2]} << 8) |
         b[off + 3];
}
inline std::uint32_t readLE32(const Bytes& b, std::size_t off) {
  return (std::uint32_t{b[off + 3]} << 24) | (std::uint32_t{b[off + 2]} << 16) | (std::uint32_t{b[off + 1]} << 8) |
         b[off];
}

// The names of a folder's entries, sorted.
inline std::vector<std::string> entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline const std::vector<std::string>& headerSizeLines() {
  static const std::vector<std::string> lines = {
      "Total DPX Header size = 2048 bytes\n", "  FileInfo size   = 768 bytes\n", "  ImageInfo size  = 640 bytes\n",
      "  SourceInfo size = 256 bytes\n",      "  FilmInfo size   = 256 bytes\n", "  VideoInfo size  = 128 bytes\n"};
  return lines;
}

// Whether the six header-size lines appear, in order, one after the other.
inline bool hasHeaderSizeLines(const std::vector<std::string>& log) {
  const auto& six = headerSizeLines();
  return std::search(log.begin(), log.end(), six.begin(), six.end()) != log.end();
}

// Answers NO to the first `noAnswers` cancel questions, then YES; records every progress report.
class RecordingCallback : public DpxProgressCallback {
 public:
  explicit RecordingCallback(int noAnswers = -1) : noAnswers_(noAnswers) {}
  bool isCanceled() override {
    ++questions;
    return noAnswers_ >= 0 && questions > noAnswers_;
  }
  void updateFileName(const std::string&) override { ++otherUpdates; }
  void updateFileCount(std::int32_t, std::int32_t) override { ++otherUpdates; }
  void updateDpxCount(std::int32_t done, std::int32_t total) override { dpxCounts.emplace_back(done, total); }

  int questions = 0;
  int otherUpdates = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> dpxCounts;

 private:
  int noAnswers_;
};

// A callback that can only answer the cancel question.
class CancelOnly : public CancelQuery {
 public:
  bool isCanceled() override {
    ++questions;
    return false;
  }
  int questions = 0;
};

}  // namespace trtest
