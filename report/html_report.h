// A run's report as one self-contained HTML page for people: inline CSS, no script, no font or image
// from anywhere else (thumbnails are data URIs), so that it opens the same from a file system or as
// an e-mail attachment. A summary at the top, the failures in red first, then a row per movie
// (failed movies first) with its thumbnails, a timecode ruler, its output and its sums' status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/report_spool.h"
#include "report/run_record.h"

namespace report {

// A small picture of one frame, already encoded (PNG or JPEG).
struct Thumbnail {
  std::string label;  // "first", "middle", "last" and the frame's timecode or position
  std::string mimeType;
  std::vector<std::uint8_t> bytes;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// A movie's section of the page: its thumbnails (or, when it has none, why: `noThumbnailsReason`
// when given), the ruler, its facts and warnings.
std::string MovieSectionHtml(const MovieRecord& movie, const std::vector<Thumbnail>& thumbnails,
                             const std::string& noThumbnailsReason = "");
// A failure's item in the list of failures at the top.
std::string FailureItemHtml(const std::string& failure);

// Writes the page whole (a temporary file renamed over `path`): the summary of `record`, the
// failures' items in red, the sections of the failed movies, then those of the others, each group in
// the run's order, as spooled; false and *problem (the path and the reason) when it cannot.
bool WriteHtmlReport(const std::string& path, const RunRecord& record, ReportSpool& failures,
                     ReportSpool& failedMovies, ReportSpool& otherMovies, std::string* problem);

// Characters of text made safe to stand in HTML text and attribute values.
std::string HtmlEscaped(const std::string& text);

}  // namespace report
