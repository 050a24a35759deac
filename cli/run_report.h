// --report FILE.json: the run's report (report/) filled from what the command knows (its command
// line, each movie's outcome as it ends, the recorder's sequences, each movie read again for its
// facts) and written when the run ends, for the conversion and for verify. Each movie's entry is
// rendered as the movie ends and kept out of memory, so a run over an endless standard input
// holds only the movies under way.
#pragma once

#include <chrono>
#include <deque>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "action/QTToDPXAction.h"
#include "platform/digest/hasher.h"
#include "report/run_recorder.h"
#include "report/spooled_report.h"
#include "translator/sequence_verify.h"

namespace cli {

// Why a --report path cannot be written (its name says no form that is written: .json or .html), or
// none.
std::optional<std::string> ReportPathProblem(const std::string& path);

// The source's facts as a report gives them: codec, size, rate, frames, timecode, and the reel
// (`givenReel`, --reel, as the headers have it; else the one its timecode track names).
report::SourceFacts ReadSourceFacts(const std::string& moviePath,
                                    const std::optional<std::string>& givenReel = std::nullopt);

// What a conversion was asked, for its report.
struct ConvertAsked {
  std::optional<std::string> outputDir;
  bool subfolders = false;
  std::optional<digest::Algorithm> checksum;
  bool dryRun = false;
};

class RunReport {
 public:
  // command: "convert" or "verify"; args: the subcommand's arguments; paths: the reports to write.
  RunReport(std::string command, const std::vector<std::string>& args, const std::vector<std::string>& paths);

  // The reel given on the command line (--reel): every movie's files name it, whatever the movie's own.
  void setGivenReel(std::optional<std::string> reel) { givenReel_ = std::move(reel); }
  // A warning of the log; kept for the movie whose path it names, until that movie ends.
  void noteWarning(std::string_view message);
  // A failure that belongs to no movie (a folder that could not be listed, an input refused).
  void noteFailure(const std::string& failure) { report_.addFailure(failure); }

  // A movie of the conversion that has ended, from its outcome and the recorder's sequence.
  void addConversion(const QTToDPXAction::MovieOutcome& outcome, report::RunRecorder& recorder,
                     const ConvertAsked& asked);
  // The folders of the conversion that could not be listed, once it has ended.
  void addUnlistedFolders(const QTToDPXAction& action);
  // One movie's verify; faults are the ones told by VerifySequence.
  void addVerify(const std::string& moviePath, const translator::VerifyResult& result,
                 const std::vector<translator::Fault>& faults, std::int64_t faultsTold, double seconds,
                 const std::string& problem);

  // Whether a page is among the paths (its thumbnails need the decoders, loaded only then).
  static bool WantsPage(const std::vector<std::string>& paths);

  // Ends the run and writes every report; false when one could not be written (said on err).
  bool write(std::ostream& err);

 private:
  // Adds a movie that has ended, with its thumbnails when a page is asked for.
  void addMovie(report::MovieRecord movie);

  std::vector<std::string> paths_;
  report::SpooledReport report_;
  std::chrono::steady_clock::time_point start_;
  // Warnings of movies not yet ended (the log may be written from any thread).
  std::mutex warningsLock_;
  std::deque<std::string> warnings_;
  std::optional<std::string> givenReel_;
  bool decodersAsked_ = false;
  const codec::DecoderFactory* decoders_ = nullptr;
  std::string noThumbnails_;  // why the page has no thumbnails, when the decoders cannot be had
};

}  // namespace cli
