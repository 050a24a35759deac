// Text a report writes only when the run ends, kept in an unnamed temporary file (in TMPDIR, else
// /tmp) instead of memory once it passes 64 KiB: a run over an endless standard input renders each
// movie's part of the report as the movie ends and keeps nothing of it, so its memory does not grow
// with the movies. The text comes back in the order it was appended, copied into the report by the
// kernel; a report that never passed 64 KiB needs no temporary file.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/foundation/whole_file_writer.h"

namespace report {

class ReportSpool {
 public:
  ReportSpool() = default;
  ~ReportSpool();
  ReportSpool(const ReportSpool&) = delete;
  ReportSpool& operator=(const ReportSpool&) = delete;

  // Appends `text`. A spool whose file cannot be made or written keeps the first failure's reason
  // (problem()) and takes nothing more.
  void append(std::string_view text);
  bool empty() const { return size_ == 0; }
  // Whether it holds every piece appended; otherwise problem() says why not.
  bool whole() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }

  // Appends all it holds to `out`; false (errno) when it could not.
  bool copyTo(ns::WholeFileWriter& out);

 private:
  bool flush();
  void failed(const char* what);

  int fd_ = -1;
  std::string pending_;  // not yet in the file: a write per movie would cost more than its text
  std::uint64_t written_ = 0;
  std::uint64_t size_ = 0;
  std::string problem_;
};

// Why a report could not be written: the first spool's problem, else the system's reason for `error`.
std::string SpoolProblemOr(std::initializer_list<const ReportSpool*> spools, int error);

}  // namespace report
