// A run's report as JSON, for scripts: one object, its fields documented in docs/report.md. Absent
// facts are null, never left out, so a script can read every field of every report the same way.
// The object is written as nlohmann's dump with an indent of 2 would write it whole, its movies and
// failures pieced in from spools (each entry rendered when its movie ended).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "report/report_spool.h"
#include "report/run_record.h"

namespace report {

// The format's version: raised when a field changes meaning or goes away (added fields keep it).
inline constexpr int kReportFormat = 1;

// The run's fields that come before its lists (failures, movies).
nlohmann::ordered_json RunJson(const RunRecord& record);
// A movie's object and a failure's text as entries of their arrays: indented for their place.
std::string MovieEntryJson(const MovieRecord& movie);
std::string FailureEntryJson(const std::string& failure);

// Writes the report whole (a temporary file renamed over `path`): the run's fields, then the
// entries of the failures and of the movies as spooled, separated by ",\n"; false and *problem
// (the path and the reason) when it cannot be written.
bool WriteJsonReport(const std::string& path, const RunRecord& record, ReportSpool& failures, ReportSpool& movies,
                     std::string* problem);

}  // namespace report
