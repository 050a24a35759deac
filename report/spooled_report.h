// A run's report built movie by movie: each movie's entry (and each failure) is rendered into the
// forms asked for as soon as it is known and spooled to a temporary file, the totals summed; at the
// end the run's facts are written around them. Memory stays that of one movie however many the run
// has (a run over an endless standard input), and the reports read as if written whole at the end.
#pragma once

#include <string>
#include <vector>

#include "report/html_report.h"
#include "report/report_spool.h"
#include "report/run_record.h"

namespace report {

class SpooledReport {
 public:
  // Which forms will be written; nothing is rendered for the others.
  SpooledReport(bool json, bool page);

  // The run's own facts, filled by the caller; the totals and failures are counted here.
  RunRecord& run() { return run_; }
  const RunRecord& run() const { return run_; }

  // A failure of the run, in the order told (a movie's own is told by its caller too).
  void addFailure(const std::string& failure);
  // A movie that has ended, in the run's order, with its thumbnails for the page (none: the page
  // says `noThumbnailsReason` when given).
  void addMovie(const MovieRecord& movie, const std::vector<Thumbnail>& thumbnails,
                const std::string& noThumbnailsReason);

  // Write the forms (run().ok and the times as the caller set them); false and *problem when the
  // file cannot be written.
  bool writeJson(const std::string& path, std::string* problem);
  bool writePage(const std::string& path, std::string* problem);

 private:
  RunRecord run_;
  bool json_;
  bool page_;
  ReportSpool jsonFailures_;
  ReportSpool jsonMovies_;
  ReportSpool pageFailures_;
  ReportSpool pageFailedMovies_;
  ReportSpool pageOtherMovies_;
};

}  // namespace report
