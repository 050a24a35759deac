// --report FILE.json: the run's record (report/) filled from what the command knows (its command
// line, the action's outcomes, the recorder's sequences, each movie read again for its facts) and
// written when the run ends, for the conversion and for verify.
#pragma once

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "action/QTToDPXAction.h"
#include "platform/digest/hasher.h"
#include "report/run_recorder.h"
#include "translator/sequence_verify.h"

namespace cli {

// Why a --report path cannot be written (its name says no form that is written: .json or .html), or
// none.
std::optional<std::string> ReportPathProblem(const std::string& path);

// The source's facts as a report gives them: codec, size, rate, frames, timecode.
report::SourceFacts ReadSourceFacts(const std::string& moviePath);

// What a conversion was asked, for its report.
struct ConvertAsked {
  std::optional<std::string> outputDir;
  bool subfolders = false;
  std::optional<digest::Algorithm> checksum;
  bool dryRun = false;
};

class RunReport {
 public:
  // command: "convert" or "verify"; args: the subcommand's arguments.
  RunReport(std::string command, const std::vector<std::string>& args);

  // A warning of the log; kept for the movie whose path it names.
  void noteWarning(std::string_view message);
  // A failure that belongs to no movie (a folder that could not be listed, an input refused).
  void noteFailure(std::string failure) { record_.failures.push_back(std::move(failure)); }

  // The conversion's movies, from the action's outcomes and the recorder's sequences.
  void addConversion(const QTToDPXAction& action, report::RunRecorder& recorder, const ConvertAsked& asked);
  // One movie's verify; faults are the ones told by VerifySequence.
  void addVerify(const std::string& moviePath, const translator::VerifyResult& result,
                 const std::vector<translator::Fault>& faults, std::int64_t faultsTold, double seconds,
                 const std::string& problem);

  // Whether a page is among the paths (its thumbnails need the decoders, loaded only then).
  static bool WantsPage(const std::vector<std::string>& paths);

  // Ends the run and writes every report; false when one could not be written (said on err).
  bool write(const std::vector<std::string>& paths, std::ostream& err);

  const report::RunRecord& record() const { return record_; }

 private:
  report::RunRecord record_;
  std::chrono::steady_clock::time_point start_;
  std::vector<std::string> warnings_;
};

}  // namespace cli
