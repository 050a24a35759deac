// A run record as one self-contained HTML page for people: inline CSS, no script, no font or image
// from anywhere else (thumbnails are data URIs), so that it opens the same from a file system or as
// an e-mail attachment. A summary at the top, the failures in red first, then a row per movie
// (failed movies first) with its thumbnails, a timecode ruler, its output and its sums' status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// thumbnails[i] belongs to record.movies[i]; a movie without an entry (or an empty one) is shown
// without pictures, and says why when `noThumbnailsReason` is given.
std::string ReportHtml(const RunRecord& record, const std::vector<std::vector<Thumbnail>>& thumbnails,
                       const std::string& noThumbnailsReason = "");

// Characters of text made safe to stand in HTML text and attribute values.
std::string HtmlEscaped(const std::string& text);

}  // namespace report
