/*
 * Renders each failure and movie at once into the spools of the forms asked for, while the counts
 * gather in run_. The write calls then join those spools with the run's facts, so they belong
 * after the last add and after the caller has filled in run().
 */
#include "report/spooled_report.h"

#include "report/json_report.h"

namespace report {
namespace {

// Entries of a JSON array, one a line.
void AppendEntry(ReportSpool& spool, const std::string& entry) {
  // The comma goes before every entry but the first, so the array never ends in one.
  if (!spool.empty()) spool.append(",\n");
  spool.append(entry);
}

}  // namespace

SpooledReport::SpooledReport(bool json, bool page) : json_(json), page_(page) {}

void SpooledReport::addFailure(const std::string& failure) {
  ++run_.failures;
  if (json_) AppendEntry(jsonFailures_, FailureEntryJson(failure));
  if (page_) pageFailures_.append(FailureItemHtml(failure));
}

void SpooledReport::addMovie(const MovieRecord& movie, const std::vector<Thumbnail>& thumbnails,
                             const std::string& noThumbnailsReason) {
  // Totals are summed even when neither form was asked for.
  run_.totals.add(movie);
  if (json_) AppendEntry(jsonMovies_, MovieEntryJson(movie));
  // Failed movies come first on the page.
  if (page_) (movie.ok ? pageOtherMovies_ : pageFailedMovies_).append(MovieSectionHtml(movie, thumbnails, noThumbnailsReason));
}

bool SpooledReport::writeJson(const std::string& path, std::string* problem) {
  return WriteJsonReport(path, run_, jsonFailures_, jsonMovies_, problem);
}

bool SpooledReport::writePage(const std::string& path, std::string* problem) {
  return WriteHtmlReport(path, run_, pageFailures_, pageFailedMovies_, pageOtherMovies_, problem);
}

}  // namespace report
