// What a run did, for a person and for a script: the command, when and where it ran, and per movie
// what came in (the source's facts), what went out (the folder, the first and last file, the
// frames, bytes and timecodes written, the checksum manifest), and what failed. One record serves
// the conversion and verify; the JSON and HTML writers only present it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace report {

// The source movie as read when the run began; `read` false (and `problem`) when it could not be.
struct SourceFacts {
  bool read = false;
  std::string problem;
  std::string codec;  // the sample description's four characters
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int64_t rateNumerator = 0;  // samples a second as an exact fraction
  std::int64_t rateDenominator = 1;
  std::int32_t frames = 0;         // stored frames
  std::string timecodeStart;       // the movie's first timecode ("01:00:00:00"; ';' when drop-frame)
  std::string timecodeDuration;    // its length as timecode text
  bool timecodeFromTrack = false;  // from its timecode track; otherwise invented at the video's rate
  std::optional<std::string> reel; // the timecode track's reel name, when the movie names one
};

// One frame's file as the run left it.
struct FileEnd {
  std::string path;
  std::int32_t position = 0;  // the frame's position in the movie's sequence
  std::int64_t number = 0;
  std::string timecode;  // from its header ("HH:MM:SS:FF"); empty when the header carries none
};

// What a verify found for one movie's sequence.
struct VerifyOutcome {
  bool checked = false;             // false: nothing could be checked (problem says why)
  std::int32_t framesChecked = 0;
  std::int32_t framesHeld = 0;
  std::vector<std::pair<std::string, std::int64_t>> faultsByKind;  // kind's name, count (non-zero only)
  struct Fault {
    std::string kind;
    std::int32_t frame = -1;  // -1: a file no frame of the movie has
    std::string path;
    std::string detail;
  };
  std::vector<Fault> faults;  // in frame order, the extra files last; at most kMaxFaultsListed
  std::int64_t faultsNotListed = 0;
};
inline constexpr std::size_t kMaxFaultsListed = 1000;

struct MovieRecord {
  std::string source;  // the path as given
  std::optional<std::uint64_t> sourceBytes;
  SourceFacts facts;
  std::string outputFolder;
  std::optional<FileEnd> firstFile;
  std::optional<FileEnd> lastFile;
  std::int64_t framesAsked = 0;
  std::int32_t framesPlanned = 0;
  std::int32_t filesWritten = 0;  // written by this run
  std::int32_t filesKept = 0;     // already there and as this run would write them (--resume)
  std::uint64_t bytesWritten = 0;
  std::uint64_t bytesKept = 0;
  std::optional<std::string> manifest;  // its path
  std::string manifestStatus;           // "written", "partial", "failed", "none"; verify: "checked", "none"
  std::vector<std::string> warnings;
  std::string failure;  // empty when the movie did all it was asked
  bool ok = false;
  double seconds = 0.0;  // from its first file handed over to its last told (conversion), or its check
  std::optional<VerifyOutcome> verify;
};

// What the movies of a run add up to.
struct RunTotals {
  std::int64_t movies = 0;
  std::int64_t moviesFailed = 0;
  std::int64_t frames = 0;  // written and kept (conversion) or checked (verify)
  std::uint64_t bytes = 0;  // written and kept
  void add(const MovieRecord& movie);
};

// The run's own facts. Its movies and failures are not held here: they are rendered one by one as
// they come (report/spooled_report.h), so that a run of any length keeps no more than one of them.
struct RunRecord {
  std::string command;  // "convert" or "verify"
  std::vector<std::string> commandLine;
  std::string version;
  std::string started;  // UTC, ISO 8601 ("2027-01-02T18:55:40Z")
  std::string ended;
  double seconds = 0.0;
  std::string host;
  std::string user;
  std::string workingFolder;
  RunTotals totals;
  std::int64_t failures = 0;  // every failure of the run, the movies' and the others (a folder unread)
  bool ok = false;
};

}  // namespace report
