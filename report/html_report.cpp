/*
 * Renders a run as one HTML page in two stages. MovieSectionHtml and FailureItemHtml turn a record
 * or a failure into a finished fragment that can wait in a spool; WriteHtmlReport later writes the
 * page top, the spooled fragments and the closing tags through one whole-file writer. Escaping
 * belongs to the first stage, because Row's value and the spooled text go out exactly as they
 * stand. The fragments and kStyle are tied together by class names alone, so a class renamed in
 * one place loses its look without an error.
 */
#include "report/html_report.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <span>

#include "platform/foundation/counted.h"
#include "platform/foundation/whole_file_writer.h"

namespace report {
namespace {

// Base64 gives four characters for each group of up to three bytes, and EVP_EncodeBlock adds a
// terminating NUL that its return value does not count; the extra 1 makes room for it and the
// resize cuts it off. For 5 bytes the buffer is 4 * 2 + 1 = 9 and the result 8 characters. Empty
// input gives an empty string.
std::string Base64(const std::vector<std::uint8_t>& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return out;
}

// Units are decimal, 1000 to the step: 999 stays "999 bytes" and 1500 becomes "1.5 KB". The loop
// stops at the last unit, so 5000 TB is shown as "5000.0 TB" rather than running past the table.
std::string Bytes(std::uint64_t n) {
  const char* units[] = {"bytes", "KB", "MB", "GB", "TB"};
  double v = static_cast<double>(n);
  int u = 0;
  while (v >= 1000.0 && u < 4) {
    v /= 1000.0;
    ++u;
  }
  char text[48];
  if (u == 0) {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(n));
  } else {
    std::snprintf(text, sizeof text, "%.1f %s", v, units[u]);
  }
  return text;
}

std::string Fixed(double v, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// The "sum-" classes end in the manifest status, so a status without a rule here is shown in the
// ordinary colour. The ruler's span is positioned absolutely inside its bar, which makes
// RulerHtml's percentages relative to the bar's width.
constexpr const char* kStyle = R"(
body{font:14px/1.4 -apple-system,"Segoe UI",Helvetica,Arial,sans-serif;margin:24px;color:#1d1d1f;background:#fff}
h1{font-size:20px;margin:0 0 4px}
.meta{color:#555;margin:0 0 12px}
.badge{display:inline-block;padding:2px 10px;border-radius:10px;font-weight:600;color:#fff}
.ok{background:#2e7d32}.bad{background:#c62828}
table.totals{border-collapse:collapse;margin:8px 0 16px}
table.totals td{padding:2px 16px 2px 0}
.failures{border:2px solid #c62828;background:#fdecea;color:#8e0000;padding:8px 12px;margin:0 0 16px}
.failures li{margin:2px 0}
.movie{border:1px solid #ddd;border-radius:6px;padding:12px;margin:0 0 12px}
.movie.failed{border:2px solid #c62828;background:#fff7f7}
.movie h2{font-size:15px;margin:0 0 6px;word-break:break-all}
.reason{color:#c62828;font-weight:600;margin:0 0 6px}
.thumbs{display:flex;gap:8px;margin:6px 0}
.thumbs figure{margin:0;text-align:center;font-size:12px;color:#555}
.thumbs img{display:block;border:1px solid #ccc;background:#000}
.ruler{position:relative;height:14px;background:#e8e8e8;border-radius:3px;margin:8px 0 2px;max-width:740px}
.ruler span{position:absolute;top:0;bottom:0;background:#1565c0;border-radius:3px}
.rulertext{display:flex;justify-content:space-between;max-width:740px;font:12px monospace;color:#333}
.facts{font-size:13px;color:#333}
.facts td{padding:1px 14px 1px 0;vertical-align:top}
.warn{color:#a15c00}
.sum-written,.sum-checked{color:#2e7d32;font-weight:600}
.sum-failed,.sum-partial{color:#c62828;font-weight:600}
code{font-size:12px}
)";

// Escapes the name but not the value, which may hold markup such as a code element; callers must
// escape plain text before they pass it.
std::string Row(const std::string& name, const std::string& value) {
  return "<tr><td>" + HtmlEscaped(name) + "</td><td>" + value + "</td></tr>";
}

// Draws which part of the movie was written. Position 0 is the left edge and both ends are
// included: files at 25 and 74 of 100 frames give 50 frames, a left edge of 25% and a width of
// 50%. Without both end files, a verify result fills the bar from the left by the frames it
// checked; with neither, or with an unread source, the bar stays empty.
std::string RulerHtml(const MovieRecord& m) {
  const std::string in = m.firstFile && !m.firstFile->timecode.empty() ? m.firstFile->timecode : "";
  const std::string out = m.lastFile && !m.lastFile->timecode.empty() ? m.lastFile->timecode : "";
  const std::int32_t total = m.facts.read ? m.facts.frames : 0;
  double left = 0.0, width = 0.0;
  std::int64_t frames = 0;
  if (m.firstFile && m.lastFile) {
    frames = m.lastFile->position - m.firstFile->position + 1;
    if (total > 0) {
      left = 100.0 * m.firstFile->position / total;
      width = 100.0 * static_cast<double>(frames) / total;
    }
  } else if (m.verify && m.verify->framesChecked > 0 && total > 0) {
    frames = m.verify->framesChecked;
    width = 100.0 * static_cast<double>(frames) / total;
  }
  std::string duration = ns::Counted(frames, "frame", "frames");
  // Seconds are frames times denominator over numerator: 48 frames at 24000/1001 last 48 * 1001 /
  // 24000 = 2.002 s. Without a positive numerator the time is left out, which also avoids dividing
  // by zero.
  if (m.facts.read && m.facts.rateNumerator > 0) {
    duration += " (" + Fixed(static_cast<double>(frames) * static_cast<double>(m.facts.rateDenominator) /
                                 static_cast<double>(m.facts.rateNumerator),
                             3) +
                " s)";
  }
  std::string html = "<div class=\"ruler\" title=\"the frames written, within the movie's " +
                     ns::Counted(total, "frame", "frames") +
                     "\"><span style=\"left:" + Fixed(left, 2) + "%;width:" + Fixed(width, 2) + "%\"></span></div>";
  html += "<div class=\"rulertext\"><span>in " + HtmlEscaped(in.empty() ? "-" : in) + "</span><span>" +
          HtmlEscaped(duration) + "</span><span>out " + HtmlEscaped(out.empty() ? "-" : out) + "</span></div>";
  return html;
}

}  // namespace

std::string MovieSectionHtml(const MovieRecord& m, const std::vector<Thumbnail>& thumbnails,
                             const std::string& noThumbnailsReason) {
  std::string html = std::string("<section class=\"movie") + (m.ok ? "" : " failed") + "\">";
  html += "<h2>" + HtmlEscaped(m.source) + "</h2>";
  // A movie that failed without a recorded reason still says "failed", so its red border is not
  // left unexplained.
  if (!m.ok) html += "<p class=\"reason\">" + HtmlEscaped(m.failure.empty() ? "failed" : m.failure) + "</p>";
  if (!thumbnails.empty()) {
    html += "<div class=\"thumbs\">";
    for (const Thumbnail& t : thumbnails) {
      html += "<figure><img alt=\"" + HtmlEscaped(t.label) + "\" width=\"" + std::to_string(t.width) +
              "\" height=\"" + std::to_string(t.height) + "\" src=\"data:" + t.mimeType + ";base64," +
              Base64(t.bytes) + "\"><figcaption>" + HtmlEscaped(t.label) + "</figcaption></figure>";
    }
    html += "</div>";
  } else if (!noThumbnailsReason.empty()) {
    html += "<p class=\"facts\">No thumbnails: " + HtmlEscaped(noThumbnailsReason) + "</p>";
  }
  html += RulerHtml(m);
  html += "<table class=\"facts\">";
  const SourceFacts& f = m.facts;
  if (f.read) {
    // The rate has three decimals, so 30000/1001 reads 29.970; a zero denominator shows 0.000
    // instead of dividing. The file size is added only when it is known.
    html += Row("source", HtmlEscaped(f.codec) + ", " + std::to_string(f.width) + "x" + std::to_string(f.height) +
                              ", " +
                              Fixed(f.rateDenominator ? static_cast<double>(f.rateNumerator) / f.rateDenominator : 0,
                                    3) +
                              " fps, " + ns::Counted(f.frames, "frame", "frames") + ", timecode " +
                              HtmlEscaped(f.timecodeStart) + " (" + (f.timecodeFromTrack ? "track" : "invented") +
                              ")" + (m.sourceBytes ? ", " + Bytes(*m.sourceBytes) : ""));
    if (f.reel) html += Row("reel", HtmlEscaped(*f.reel));
  } else {
    html += Row("source", "<span class=\"warn\">not read: " + HtmlEscaped(f.problem) + "</span>");
  }
  html += Row("output", "<code>" + HtmlEscaped(m.outputFolder) + "</code>");
  if (m.firstFile && m.lastFile) {
    html += Row("files", "<code>" + HtmlEscaped(m.firstFile->path) + "</code> to <code>" +
                             HtmlEscaped(m.lastFile->path) + "</code>");
  }
  // A record with a verify result shows the outcome of the check in place of the written and kept
  // counts. The summary text is escaped once, as a whole, when its row is made, so the kinds go
  // into it unescaped.
  if (m.verify) {
    const VerifyOutcome& v = *m.verify;
    std::string text = std::to_string(v.framesHeld) + " of " + ns::Counted(v.framesChecked, "frame", "frames") +
                       (v.framesHeld == 1 ? " holds" : " hold");
    for (const auto& [kind, count] : v.faultsByKind) text += ", " + std::to_string(count) + " " + kind;
    html += Row("verified", HtmlEscaped(text));
    std::string list;
    // The list is markup, so here each part is escaped by itself. With no fault listed and none
    // left unlisted it stays empty and the row is dropped.
    for (const VerifyOutcome::Fault& fault : v.faults) {
      list += "<li>" + HtmlEscaped(fault.kind) + ": <code>" + HtmlEscaped(fault.path) + "</code>" +
              (fault.detail.empty() ? "" : ": " + HtmlEscaped(fault.detail)) + "</li>";
    }
    if (v.faultsNotListed > 0) list += "<li>and " + std::to_string(v.faultsNotListed) + " more</li>";
    if (!list.empty()) html += Row("faults", "<ul class=\"reason\">" + list + "</ul>");
  } else {
    std::string text = std::to_string(m.filesWritten) + " written";
    if (m.filesKept > 0) text += ", " + std::to_string(m.filesKept) + " kept";
    text += " of " + std::to_string(m.framesAsked) + " asked, " + Bytes(m.bytesWritten + m.bytesKept) + " in " +
            Fixed(m.seconds, 2) + " s";
    html += Row("frames", HtmlEscaped(text));
  }
  html += Row("sums", "<span class=\"sum-" + HtmlEscaped(m.manifestStatus) + "\">" + HtmlEscaped(m.manifestStatus) +
                          "</span>" + (m.manifest ? " <code>" + HtmlEscaped(*m.manifest) + "</code>" : ""));
  for (const std::string& w : m.warnings) html += Row("warning", "<span class=\"warn\">" + HtmlEscaped(w) + "</span>");
  html += "</table></section>\n";
  return html;
}

// Works in a single pass, so the "&" of a replacement is not escaped again. Calling it twice on
// one text would show the entities to the reader, so each text is escaped once, where it enters
// the markup. Bytes of multi-byte UTF-8 characters match no case and pass through unchanged.
std::string HtmlEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string FailureItemHtml(const std::string& failure) { return "<li>" + HtmlEscaped(failure) + "</li>"; }

namespace {

// The page up to the movies: the title, the summary and its totals.
std::string PageTop(const RunRecord& r) {
  const RunTotals& t = r.totals;
  const std::string title = std::string("mov2dpx ") + r.command + " report, " + r.started;
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                     "<meta name=\"viewport\" content=\"width=device-width\"><title>" +
                     HtmlEscaped(title) + "</title><style>" + kStyle + "</style></head><body>\n";
  // The badge follows r.ok, not the counts: only a run that is not ok shows its failed movies out
  // of the total, as in "2 of 10 failed".
  html += "<h1>" + HtmlEscaped(r.command == "verify" ? "Verify" : "Conversion") + " " +
          std::string(r.ok ? "<span class=\"badge ok\">all done</span>"
                           : "<span class=\"badge bad\">" + std::to_string(t.moviesFailed) + " of " +
                                 std::to_string(t.movies) + " failed</span>") +
          "</h1>";
  std::string commandLine;
  for (const std::string& a : r.commandLine) commandLine += (commandLine.empty() ? "" : " ") + a;
  html += "<p class=\"meta\"><code>" + HtmlEscaped(commandLine) + "</code><br>" + HtmlEscaped(r.version) + " on " +
          HtmlEscaped(r.host) + (r.user.empty() ? "" : " by " + HtmlEscaped(r.user)) + ", " + HtmlEscaped(r.started) +
          " to " + HtmlEscaped(r.ended) + "</p>";
  const double seconds = r.seconds;
  // Verify writes nothing: its totals are frames checked.
  const bool writes = r.command != "verify";
  // A dash stands for the rate when no time was measured, which avoids a division by zero. A
  // conversion of 240 frames and 5,000,000 bytes in 10 s reads "24.0 frames/s, 500.0 KB/s".
  std::string throughput = "-";
  if (seconds > 0) {
    throughput = Fixed(static_cast<double>(t.frames) / seconds, 1) + " frames/s";
    if (writes) {
      throughput +=
          ", " + HtmlEscaped(Bytes(static_cast<std::uint64_t>(static_cast<double>(t.bytes) / seconds))) + "/s";
    }
  }
  html += "<table class=\"totals\">" + Row("movies", std::to_string(t.movies)) +
          Row(writes ? "frames" : "frames checked", std::to_string(t.frames)) +
          (writes ? Row("bytes", HtmlEscaped(Bytes(t.bytes))) : std::string()) +
          Row("time", Fixed(seconds, 2) + " s") + Row("throughput", throughput) + "</table>\n";
  return html;
}

}  // namespace

// problem must not be null, as it is written on failure. The spools are not const because copying
// one may first flush what it still holds in memory.
bool WriteHtmlReport(const std::string& path, const RunRecord& record, ReportSpool& failures,
                     ReportSpool& failedMovies, ReportSpool& otherMovies, std::string* problem) {
  ns::WholeFileWriter out;
  const auto text = [&](const std::string& t) {
    return out.append(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(t.data()), t.size()));
  };
  bool ok = out.open(path) && text(PageTop(record));
  if (ok && !failures.empty()) {
    ok = text("<div class=\"failures\"><strong>Failures</strong><ul>") && failures.copyTo(out) &&
         text("</ul></div>\n");
  }
  // A failure skips the remaining steps and with them the commit, so an incomplete page does not
  // replace the report at path.
  ok = ok && failedMovies.copyTo(out) && otherMovies.copyTo(out) && text("</body></html>\n") && out.commit();
  // A spool that broke earlier has its own reason, and SpoolProblemOr prefers that to the EIO that
  // copyTo leaves in errno.
  if (!ok) {
    *problem = "cannot write the report " + path + ": " +
               SpoolProblemOr({&failures, &failedMovies, &otherMovies}, errno);
  }
  return ok;
}

}  // namespace report
