/*
 * Builds the report's JSON in pieces that together read like one dump. RunJson gives the run's own
 * fields, while MovieEntryJson and FailureEntryJson render entries that already carry the indent
 * of their final place. WriteJsonReport takes the closing brace off the run's object, appends the
 * two lists from their spools and closes the object again. Fields appear in the order they are
 * assigned, because ordered_json keeps insertion order. The indent of 2 is also built into the
 * entries' indent of 4 and the literal text around the lists, so these must change together.
 */
#include "report/json_report.h"

#include <cerrno>
#include <span>

#include "platform/foundation/file_check.h"
#include "platform/foundation/whole_file_writer.h"

namespace report {
namespace {

using Json = nlohmann::ordered_json;

template <typename T>
Json OrNull(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json FileJson(const std::optional<FileEnd>& file) {
  if (!file) return nullptr;
  // nlohmann reads a braced list whose items are all pairs beginning with a string as an object,
  // so this is one object with three fields, not an array of arrays.
  return {{"path", file->path},
          {"number", file->number},
          {"timecode", file->timecode.empty() ? Json(nullptr) : Json(file->timecode)}};
}

Json SourceJson(const MovieRecord& m) {
  const SourceFacts& f = m.facts;
  Json j;
  j["path"] = m.source;
  j["bytes"] = OrNull(m.sourceBytes);
  j["read"] = f.read;
  j["problem"] = f.read ? Json(nullptr) : Json(f.problem);
  // An unread source ends here, with its path, size, read flag and problem.
  if (!f.read) return j;
  j["codec"] = f.codec;
  j["width"] = f.width;
  j["height"] = f.height;
  // The exact ratio is kept beside the quotient: 30000/1001 gives an fps of about 29.97. A zero
  // denominator gives 0.0, as JSON cannot express infinity or NaN.
  j["frame_rate"] = {{"numerator", f.rateNumerator},
                     {"denominator", f.rateDenominator},
                     {"fps", f.rateDenominator != 0 ? static_cast<double>(f.rateNumerator) /
                                                          static_cast<double>(f.rateDenominator)
                                                    : 0.0}};
  j["frames"] = f.frames;
  j["timecode"] = {{"start", f.timecodeStart},
                   {"duration", f.timecodeDuration},
                   {"source", f.timecodeFromTrack ? "track" : "invented"}};
  j["reel"] = OrNull(f.reel);
  return j;
}

Json VerifyJson(const VerifyOutcome& v) {
  // Started as an explicit array, as byKind is as an object, so that a check without faults gives
  // [] and {}; a default Json would be written as null.
  Json faults = Json::array();
  for (const VerifyOutcome::Fault& f : v.faults) {
    faults.push_back({{"kind", f.kind},
                      {"frame", f.frame >= 0 ? Json(f.frame) : Json(nullptr)},
                      {"path", f.path},
                      {"detail", f.detail.empty() ? Json(nullptr) : Json(f.detail)}});
  }
  Json byKind = Json::object();
  for (const auto& [kind, count] : v.faultsByKind) byKind[kind] = count;
  return {{"checked", v.checked},
          {"frames_checked", v.framesChecked},
          {"frames_held", v.framesHeld},
          {"fault_counts", byKind},
          {"faults", faults},
          {"faults_not_listed", v.faultsNotListed}};
}

Json MovieJson(const MovieRecord& m) {
  Json j;
  j["ok"] = m.ok;
  j["failure"] = m.failure.empty() ? Json(nullptr) : Json(m.failure);
  j["source"] = SourceJson(m);
  // timecode_in and timecode_out repeat the end files' timecodes, and are null both when the file
  // is absent and when it has no timecode.
  j["output"] = {{"folder", m.outputFolder},
                 {"first_file", FileJson(m.firstFile)},
                 {"last_file", FileJson(m.lastFile)},
                 {"timecode_in", m.firstFile && !m.firstFile->timecode.empty() ? Json(m.firstFile->timecode)
                                                                               : Json(nullptr)},
                 {"timecode_out", m.lastFile && !m.lastFile->timecode.empty() ? Json(m.lastFile->timecode)
                                                                              : Json(nullptr)},
                 {"frames_asked", m.framesAsked},
                 {"frames_planned", m.framesPlanned},
                 {"files_written", m.filesWritten},
                 {"files_kept", m.filesKept},
                 {"bytes_written", m.bytesWritten},
                 {"bytes_kept", m.bytesKept}};
  j["manifest"] = {{"path", OrNull(m.manifest)}, {"status", m.manifestStatus}};
  j["warnings"] = m.warnings;
  j["seconds"] = m.seconds;
  j["verify"] = m.verify ? VerifyJson(*m.verify) : Json(nullptr);
  return j;
}

// Each line of a dumped value moved right by `spaces`: its place inside the report's object. A
// dump has no line break but those between its elements (strings escape theirs).
std::string Indented(const std::string& text, std::size_t spaces) {
  // The first line is indented too, and a dump ends without a line break, so no stray spaces
  // follow the last line. The reserve is a guess to save reallocations, not a limit.
  const std::string indent(spaces, ' ');
  std::string out = indent;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

}  // namespace

// WriteJsonReport cuts the last two characters of this object's dump, so the object must keep at
// least one field: an empty one is dumped as "{}", without the line break.
Json RunJson(const RunRecord& r) {
  Json j;
  j["report_format"] = kReportFormat;
  j["command"] = r.command;
  j["command_line"] = r.commandLine;
  j["version"] = r.version;
  j["started"] = r.started;
  j["ended"] = r.ended;
  j["seconds"] = r.seconds;
  j["machine"] = {{"host", r.host}, {"user", r.user}, {"working_folder", r.workingFolder}};
  j["ok"] = r.ok;
  const RunTotals& t = r.totals;
  j["totals"] = {{"movies", t.movies},
                 {"movies_failed", t.moviesFailed},
                 {"frames", t.frames},
                 {"bytes", t.bytes},
                 {"seconds", r.seconds},
                 {"frames_per_second", r.seconds > 0 ? static_cast<double>(t.frames) / r.seconds : 0.0},
                 {"bytes_per_second", r.seconds > 0 ? static_cast<double>(t.bytes) / r.seconds : 0.0}};
  return j;
}

// Entries sit two levels deep, in an array inside the report's object, and at 2 spaces a level
// that makes 4.
std::string MovieEntryJson(const MovieRecord& movie) { return Indented(MovieJson(movie).dump(2), 4); }

std::string FailureEntryJson(const std::string& failure) { return Indented(Json(failure).dump(2), 4); }

bool WriteJsonReport(const std::string& path, const RunRecord& record, ReportSpool& failures, ReportSpool& movies,
                     std::string* problem) {
  std::string head = RunJson(record).dump(2);
  head.resize(head.size() - 2);  // its closing "\n}": the lists follow
  ns::WholeFileWriter out;
  const auto text = [&](const std::string& t) {
    return out.append(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(t.data()), t.size()));
  };
  // An empty array is "[]", as the dump writes it; entries stand one a line between the brackets.
  const auto list = [&](const char* name, ReportSpool& entries) {
    if (entries.empty()) return text(std::string(",\n  \"") + name + "\": []");
    // copyTo adds nothing between entries, so the spool must already hold the ",\n" that separates
    // them.
    return text(std::string(",\n  \"") + name + "\": [\n") && entries.copyTo(out) && text("\n  ]");
  };
  if (!out.open(path) || !text(head) || !list("failures", failures) || !list("movies", movies) || !text("\n}\n") ||
      !out.commit()) {
    *problem = "cannot write the report " + path + ": " + SpoolProblemOr({&failures, &movies}, errno);
    return false;
  }
  return true;
}

}  // namespace report
