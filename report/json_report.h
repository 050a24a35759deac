// A run record as JSON, for scripts: one object, its fields documented in docs/report.md. Absent
// facts are null, never left out, so a script can read every field of every report the same way.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "report/run_record.h"

namespace report {

// The format's version: raised when a field changes meaning or goes away (added fields keep it).
inline constexpr int kReportFormat = 1;

nlohmann::ordered_json ReportJson(const RunRecord& record);

// Writes the JSON whole (a temporary file renamed over `path`); false and *problem (the path and
// the system's reason) when it cannot be written.
bool WriteJsonReport(const std::string& path, const RunRecord& record, std::string* problem);

// Writes `text` whole to `path`, as the reports are written.
bool WriteReportFile(const std::string& path, const std::string& text, std::string* problem);

}  // namespace report
