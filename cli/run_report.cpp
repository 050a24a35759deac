/*
 * Collects what a run did and writes it out as JSON or HTML reports. The constructor records the
 * command, the user, the host and the start; each movie that ends, converted or verified, becomes
 * one MovieRecord and goes through addMovie, which claims its warnings, books its failure and
 * makes its thumbnails before passing it to report_. Warnings can arrive from other threads, so
 * their queue is used under warningsLock_. write comes last, because it draws the run's verdict
 * from the failures noted by then.
 */
#include "cli/run_report.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <ostream>

#include "cli/decoders.h"
#include "cli/movie_timing.h"
#include "dpx/movie_header.h"
#include "platform/foundation/counted.h"
#include "platform/foundation/file_check.h"
#include "platform/foundation/path.h"
#include "platform/foundation/url.h"
#include "platform/quicktime/api/movies_error.h"
#include "report/html_report.h"
#include "report/thumbnails.h"
#include "translator/checksum_manifest.h"

namespace cli {
namespace {

// The Z in the format is plain text, and is true only because gmtime_r breaks the time down in
// UTC. The result is 20 characters, which fits the buffer with its terminator.
std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// The array starts zeroed and gethostname is told it is one byte shorter, so a name cut to fit
// still ends in a zero. A failure gives an empty name.
std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

// USER wins over the password database, and an empty USER counts as unset. getpwuid returns
// storage that a later call may overwrite, so the name is copied into the result at once.
std::string UserName() {
  if (const char* user = std::getenv("USER"); user && *user) return user;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name) return entry->pw_name;
  return "";
}

// The size test comes first because the subtraction would wrap around on a text shorter than the
// ending. Case matters: "run.HTML" does not end in ".html".
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// stat follows symbolic links, so a link to a regular file counts as one; a missing path gives
// false.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// No value, rather than 0, when the path cannot be examined or is no regular file, so that an
// unknown size is not mistaken for an empty file.
std::optional<std::uint64_t> FileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

// Why a movie did less than it was asked, in words, when the translator gave no reason.
std::string ShortfallOf(const QTToDPXAction::MovieOutcome& o) {
  // The first test that holds decides, so their order matters: a movie that never opened also has
  // no frames, and must be told as unopened.
  if (!o.reason.empty()) return o.reason;
  if (!o.opened) return "the movie could not be opened";
  if (o.totalFrames == 0) return "the movie has no frames";
  if (o.canceled)
    return "stopped after " + std::to_string(o.filesWritten) + " of " + ns::Counted(o.framesPlanned, "file", "files");
  // The movie was shorter than the request: with 100 frames asked and 48 planned, the text speaks
  // of 48 of the 100.
  if (o.framesPlanned < o.framesAsked)
    return "the movie has " + std::to_string(o.framesPlanned) + " of the " +
           ns::Counted(o.framesAsked, "frame", "frames") + " asked for";
  // What is left is a run that was not stopped and planned all it was asked: 48 planned and 45
  // written gives 3 unread frames.
  return std::to_string(o.framesPlanned - o.filesWritten) + " of " + ns::Counted(o.framesPlanned, "frame", "frames") +
         " could not be read from the movie";
}

}  // namespace

std::optional<std::string> ReportPathProblem(const std::string& path) {
  if (EndsWith(path, ".json") || EndsWith(path, ".html")) return std::nullopt;
  return "--report writes FILE.json or FILE.html, not '" + path + "'";
}

bool RunReport::WantsPage(const std::vector<std::string>& paths) {
  return std::any_of(paths.begin(), paths.end(), [](const std::string& p) { return EndsWith(p, ".html"); });
}

namespace {

// The first, middle and last frame of what the run wrote (or checked), captioned.
std::vector<report::ThumbnailFrame> FramesToShow(const report::MovieRecord& m) {
  // A last frame below the first stands for "nothing to show", and stays so when neither case
  // below applies.
  std::int32_t first = 0, last = -1;
  std::string firstCode, lastCode;
  if (m.firstFile && m.lastFile) {
    first = m.firstFile->position;
    last = m.lastFile->position;
    firstCode = m.firstFile->timecode;
    lastCode = m.lastFile->timecode;
  } else if (m.verify && m.verify->checked && m.facts.read && m.facts.frames > 0) {
    // Limited to the frames the movie has: 48 checked in a movie of 24 ends at position 23. With 0
    // checked, last is -1 again and no frame is shown.
    last = std::min(m.verify->framesChecked, m.facts.frames) - 1;
  }
  if (last < first) return {};
  auto caption = [](const std::string& what, std::int32_t position, const std::string& code) {
    return what + " (frame " + std::to_string(position) + (code.empty() ? "" : ", " + code) + ")";
  };
  std::vector<report::ThumbnailFrame> frames = {{first, caption("first", first, firstCode)}};
  // Rounds down: 0 to 47 gives 23. For 0 to 1 it gives 0, which is the first frame again and is
  // left out, so a frame is not shown twice; a single frame yields one picture.
  const std::int32_t middle = first + (last - first) / 2;
  if (middle != first && middle != last) frames.push_back({middle, caption("middle", middle, "")});
  if (last != first) frames.push_back({last, caption("last", last, lastCode)});
  return frames;
}

}  // namespace

// Each early return gives the reason in problem and leaves before read is set, so users of the
// facts must look at read before relying on the numbers, as FramesToShow does.
report::SourceFacts ReadSourceFacts(const std::string& moviePath, const std::optional<std::string>& givenReel) {
  report::SourceFacts f;
  if (const auto problem = ns::ReadableFileProblem(moviePath)) {
    f.problem = *problem;
    return f;
  }
  const auto url = ns::NSURL::fileURLWithPath(moviePath);
  auto movie = std::make_unique<MyMovie>();
  if (!url || movie->initWithURL(*url, true) == nullptr || movie->movie() == nullptr) {
    f.problem = "not a movie it can read (" + qt::GetMoviesErrorText() + ")";
    return f;
  }
  if (movie->videoTrack() == nullptr) {
    f.problem = "the movie has no video track";
    return f;
  }
  // Set only once a video track is known to exist, since the codec, size and rate below describe
  // that track.
  f.read = true;
  f.codec = dpx::FourCCText(movie->codecType());
  f.width = static_cast<std::int32_t>(movie->frameSize().width);
  f.height = static_cast<std::int32_t>(movie->frameSize().height);
  const Rational rate = ExactRate(movie->videoMedia());
  f.rateNumerator = rate.numerator;
  f.rateDenominator = rate.denominator;
  f.frames = movie->frameCount();
  const MovieTimecode timecode = TimecodeOf(*movie);
  f.timecodeStart = timecode.start;
  f.timecodeDuration = timecode.duration;
  f.timecodeFromTrack = timecode.fromTrack;
  // A reel from the command line replaces the movie's own, even when the movie names one.
  f.reel = givenReel ? givenReel : movie->reelName();
  return f;
}

RunReport::RunReport(std::string command, const std::vector<std::string>& args, const std::vector<std::string>& paths)
    : paths_(paths),
      report_(std::any_of(paths.begin(), paths.end(), [](const std::string& p) { return !EndsWith(p, ".html"); }),
              WantsPage(paths)),
      start_(std::chrono::steady_clock::now()) {
  report::RunRecord& run = report_.run();
  // The parameter is moved from here, so the lines below must read run.command instead.
  run.command = std::move(command);
  run.commandLine.push_back("mov2dpx");
  // A conversion is recorded without a subcommand word, as "mov2dpx ARGS", and a verify as
  // "mov2dpx verify ARGS".
  if (run.command != "convert") run.commandLine.push_back(run.command);
  run.commandLine.insert(run.commandLine.end(), args.begin(), args.end());
  run.version = dpx::CreatorName();
  run.started = UtcNow();
  run.host = HostName();
  run.user = UserName();
  // With an error code, a working folder that has since been removed leaves the field empty
  // instead of throwing out of the constructor.
  std::error_code ec;
  run.workingFolder = std::filesystem::current_path(ec).string();
}

void RunReport::noteWarning(std::string_view message) {
  std::string text(message);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // Only the movies under way can still claim a warning: far fewer than this. A warning that names
  // no movie goes once this many are held.
  constexpr std::size_t kWarningsHeld = 4096;
  const std::lock_guard<std::mutex> lock(warningsLock_);
  // The oldest goes before the new one is added, so the queue never holds more than the limit.
  if (warnings_.size() >= kWarningsHeld) warnings_.pop_front();
  warnings_.push_back(std::move(text));
}

void RunReport::addMovie(report::MovieRecord m) {
  // The translator names the movie in each warning of its own.
  std::unique_lock<std::mutex> lock(warningsLock_);
  // Claimed warnings leave the queue, so each goes to one movie at most, in the order they came;
  // the others wait for their own movie.
  for (auto it = warnings_.begin(); it != warnings_.end();) {
    // The colon closes the path: the source "clips/a" does not claim a warning that begins
    // "clips/a.mov:".
    if (it->find(m.source + ":") == std::string::npos) {
      ++it;
      continue;
    }
    m.warnings.push_back(std::move(*it));
    it = warnings_.erase(it);
  }
  // Released before the decoding and encoding below, which would otherwise hold up any thread that
  // logs a warning.
  lock.unlock();
  if (!m.ok) report_.addFailure(m.source + ": " + m.failure);
  std::vector<report::Thumbnail> thumbnails;
  if (WantsPage(paths_)) {
    // The thumbnails are the codec library's pictures, scaled and encoded by its thumbnail maker or,
    // while it has none, by the report's own.
    if (!decodersAsked_) {
      // Asked for once per run, even when the answer is null; the reason then stays in
      // noThumbnails_ and is given again for each later movie.
      decoders_ = Decoders(&noThumbnails_);
      decodersAsked_ = true;
    }
    if (decoders_ != nullptr) {
      const report::PngThumbnailMaker ownMaker;
      const codec::ThumbnailMaker* maker = CodecThumbnailMaker();
      std::string problem;
      thumbnails = report::MovieThumbnails(m.source, FramesToShow(m), *decoders_, maker ? *maker : ownMaker, &problem);
    }
  }
  report_.addMovie(m, thumbnails, decoders_ ? std::string() : noThumbnails_);
}

void RunReport::addConversion(const QTToDPXAction::MovieOutcome& o, report::RunRecorder& recorder,
                              const ConvertAsked& asked) {
  report::MovieRecord m;
  m.source = o.path;
  m.sourceBytes = FileSize(o.path);
  m.facts = ReadSourceFacts(o.path, givenReel_);
  m.framesAsked = o.framesAsked;
  m.framesPlanned = o.framesPlanned;
  // Without an output folder, /in/shot.mov is placed in /in, or in /in/shot_ with subfolders; a
  // bare shot.mov has no folder part and gets ".".
  const std::string stem = ns::StringByDeletingPathExtension(ns::LastPathComponent(o.path));
  std::string folder = asked.outputDir.value_or(ns::StringByDeletingLastPathComponent(o.path));
  if (folder.empty()) folder = ".";
  if (asked.subfolders) folder = ns::StringByAppendingPathComponent(folder, stem + "_");
  // The recorded folder replaces the one worked out above. A movie without a recorded sequence, as
  // when it never opened, keeps the worked-out folder.
  if (const std::optional<report::SequenceRecord> s = recorder.take(o.path)) {
    folder = s->folder;
    m.firstFile = s->firstFile;
    m.lastFile = s->lastFile;
    m.filesWritten = s->filesWritten;
    m.filesKept = s->filesKept;
    m.bytesWritten = s->bytesWritten;
    m.bytesKept = s->bytesKept;
    m.seconds = s->seconds;
  }
  m.outputFolder = folder;
  m.ok = o.complete();
  if (!m.ok) m.failure = ShortfallOf(o);
  m.manifestStatus = "none";
  // The status follows what is on disk. A manifest under its final name counts only for a complete
  // movie, so one found beside a failed movie is not reported as written. Frames without either
  // manifest mean "failed"; no frames and no manifest leave "none".
  if (asked.checksum && !asked.dryRun) {
    const std::string path = translator::ChecksumManifest::PathFor(folder, stem, *asked.checksum);
    const bool anyFile = m.filesWritten + m.filesKept > 0;
    if (m.ok && IsRegularFile(path)) {
      m.manifest = path;
      m.manifestStatus = "written";
    } else if (IsRegularFile(path + ".partial")) {
      m.manifest = path + ".partial";
      m.manifestStatus = "partial";
    } else if (anyFile) {
      m.manifest = path;
      m.manifestStatus = "failed";
    }
  }
  addMovie(std::move(m));
}

void RunReport::addUnlistedFolders(const QTToDPXAction& action) {
  // Each folder is a failure of the run, so write reports the run as not ok even when every movie
  // succeeded.
  for (const std::string& folder : action.unlistedFolders()) noteFailure(folder + ": the folder could not be listed");
}

void RunReport::addVerify(const std::string& moviePath, const translator::VerifyResult& result,
                          const std::vector<translator::Fault>& faults, std::int64_t faultsTold, double seconds,
                          const std::string& problem) {
  report::MovieRecord m;
  m.source = moviePath;
  m.sourceBytes = FileSize(moviePath);
  m.facts = ReadSourceFacts(moviePath, givenReel_);
  m.outputFolder = result.folder;
  m.seconds = seconds;
  m.manifest = result.checksumFile;
  m.manifestStatus = result.checksumFile ? "checked" : "none";
  report::VerifyOutcome v;
  v.checked = result.checked;
  v.framesChecked = result.framesChecked;
  v.framesHeld = result.framesHeld;
  for (std::size_t k = 0; k < translator::kFaultKinds; ++k) {
    // Kinds without faults are left out, so a kind absent from the list means a count of zero.
    if (result.faults[k] == 0) continue;
    v.faultsByKind.emplace_back(std::string(translator::FaultKindName(static_cast<translator::FaultKind>(k))),
                                result.faults[k]);
  }
  for (const translator::Fault& f : faults) {
    v.faults.push_back({std::string(translator::FaultKindName(f.kind)), f.position, f.path, f.detail});
  }
  // The faults told beyond those passed in: 12 told with 10 in the list leaves 2.
  v.faultsNotListed = faultsTold - static_cast<std::int64_t>(faults.size());
  // The range checked, with the time codes its files' headers are held to.
  const auto fileEnd = [](const std::optional<translator::VerifyResult::End>& e) -> std::optional<report::FileEnd> {
    // An end that is missing stays missing; FramesToShow then falls back on the number of frames
    // checked.
    if (!e) return std::nullopt;
    return report::FileEnd{e->path, e->position, e->number, report::DpxTimecodeText(e->timeCode)};
  };
  m.firstFile = fileEnd(result.first);
  m.lastFile = fileEnd(result.last);
  m.framesAsked = result.framesChecked;
  m.framesPlanned = result.framesChecked;
  m.verify = std::move(v);
  m.ok = result.ok();
  // A check that never took place has no counts to report, so the caller's problem is the failure.
  if (!result.checked) {
    m.failure = problem;
  } else if (!m.ok) {
    // Faults and frames are counted apart, since one frame can have several: 5 faults with 97 of
    // 100 frames held reads as 5 faults in 3 of 100 frames.
    m.failure = ns::Counted(result.faultCount(), "fault", "faults") + " in " +
                std::to_string(result.framesChecked - result.framesHeld) + " of " +
                ns::Counted(result.framesChecked, "frame", "frames");
  }
  addMovie(std::move(m));
}

bool RunReport::write(std::ostream& err) {
  report::RunRecord& run = report_.run();
  run.ended = UtcNow();
  // Taken from the steady clock, so a change of the system time during the run does not distort
  // the duration.
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // A movie that failed is among the failures.
  run.ok = run.failures == 0;
  bool written = true;
  for (const std::string& path : paths_) {
    std::string problem;
    // A report that fails does not stop the others: each path is tried, and one failure is enough
    // to return false.
    const bool ok = EndsWith(path, ".html") ? report_.writePage(path, &problem) : report_.writeJson(path, &problem);
    if (!ok) {
      err << "mov2dpx: " << problem << "\n";
      written = false;
    }
  }
  return written;
}

}  // namespace cli
