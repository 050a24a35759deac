// mov2dpx add-timecode MOVIE [--start HH:MM:SS:FF|HH:MM:SS;FF] (--flatten OUT | --save OUT | --in-place):
// gives a movie without a timecode track one that spans its video, then writes the movie as asked.
#include <cctype>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "movie/MyMovie.h"
#include "platform/foundation/file_check.h"
#include "platform/foundation/url.h"
#include "platform/quicktime/api/movies.h"

namespace cli {
namespace {

constexpr const char* kAddTimecodeUsage =
    "usage: mov2dpx add-timecode MOVIE [--start HH:MM:SS:FF|HH:MM:SS;FF]\n"
    "                                  (--flatten OUT | --save OUT | --in-place)\n"
    "Gives a movie without a timecode track one that spans its video and counts from 00:00:00:00 (or\n"
    "the --start label) at the video's frame rate, then writes the movie. A label with ';' before\n"
    "its frames (01:00:00;00) counts drop-frame, for video at 29.97 or 59.94 frames a second.\n"
    "  --flatten OUT  a self-contained copy, with all the media data, at OUT\n"
    "  --save OUT     the movie's description only at OUT; its samples stay in MOVIE\n"
    "  --in-place     back into MOVIE itself, keeping its media data where it is\n";

// kNone stands for no choice made yet; ParseRequest does not let a request out with it.
enum class Output { kNone, kFlatten, kSave, kInPlace };

struct Request {
  std::string movie;
  // Empty without --start, and the command then adds the default track instead.
  std::optional<qt::TimeCodeRecord> start;
  // Has a meaning only together with start.
  bool dropFrame = false;
  Output output = Output::kNone;
  // Stays empty for --in-place, where the movie's own path is used.
  std::string outPath;
};

// "HH:MM:SS:FF", one or two digits a field; "HH:MM:SS;FF" (or '.' before the frames, as ffmpeg
// also takes it) counts with drop frames.
std::optional<qt::TimeCodeRecord> ParseLabel(const std::string& text, bool* dropFrame) {
  int fields[4] = {};
  std::size_t pos = 0;
  *dropFrame = false;
  // Each pass takes one field and, except after the last, the separator behind it. "1:2:3;4" gives
  // 1, 2, 3, 4 and drop-frame, while in "001:00:00:00" the third digit stands where a separator
  // must be and the label is refused.
  for (int i = 0; i < 4; ++i) {
    int digits = 0;
    int value = 0;
    // The cast matters for bytes above 127: isdigit is undefined for a negative char.
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) && digits < 2) {
      value = value * 10 + (text[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    fields[i] = value;
    if (i < 3) {
      if (pos >= text.size()) return std::nullopt;
      // Just the separator before the frames may be ';' or '.', so "01;00:00:00" is refused.
      if (i == 2 && (text[pos] == ';' || text[pos] == '.')) {
        *dropFrame = true;
      } else if (text[pos] != ':') {
        return std::nullopt;
      }
      ++pos;
    }
  }
  // Text left over after the fourth field is refused too. The frames have no limit here beyond
  // their two digits, as the video's rate is not known yet: "00:00:00:99" passes and is left to
  // the adding of the track.
  if (pos != text.size() || fields[0] > 23 || fields[1] > 59 || fields[2] > 59) return std::nullopt;
  qt::TimeCodeRecord rec{};
  rec.t = {static_cast<std::uint8_t>(fields[0]), static_cast<std::uint8_t>(fields[1]),
           static_cast<std::uint8_t>(fields[2]), static_cast<std::uint8_t>(fields[3])};
  return rec;
}

// The parsed request, or a usage message in *problem.
std::optional<Request> ParseRequest(const std::vector<std::string>& args, std::string* problem) {
  Request request;
  bool haveMovie = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Moves the loop's own index past the value, so that it is not read again as an argument. The
    // value is taken whatever it looks like, so OUT may begin with a dash.
    auto takeValue = [&](std::string* value) {
      if (i + 1 >= args.size()) {
        *problem = arg + " needs a value";
        return false;
      }
      *value = args[++i];
      return true;
    };
    // Refuses a second output even when it is the same option again, so one OUT cannot silently
    // replace another.
    auto setOutput = [&](Output output) {
      if (request.output != Output::kNone) {
        *problem = "give only one of --flatten, --save and --in-place";
        return false;
      }
      request.output = output;
      return true;
    };
    if (arg == "--start") {
      std::string label;
      if (!takeValue(&label)) return std::nullopt;
      request.start = ParseLabel(label, &request.dropFrame);
      if (!request.start) {
        *problem =
            "--start wants a label HH:MM:SS:FF (hours below 24; HH:MM:SS;FF for drop-frame), not \"" + label + "\"";
        return std::nullopt;
      }
    } else if (arg == "--flatten" || arg == "--save") {
      // The choice is recorded before the value is taken, so a second output option is reported as
      // such even when its value is missing as well.
      if (!setOutput(arg == "--flatten" ? Output::kFlatten : Output::kSave) || !takeValue(&request.outPath)) {
        return std::nullopt;
      }
    } else if (arg == "--in-place") {
      if (!setOutput(Output::kInPlace)) return std::nullopt;
    } else if (arg.size() > 1 && arg[0] == '-') {
      *problem = "unknown option " + arg;
      return std::nullopt;
    } else if (haveMovie) {
      *problem = "one movie at a time";
      return std::nullopt;
    } else {
      // A lone "-" arrives here too and is taken as a path like any other.
      request.movie = arg;
      haveMovie = true;
    }
  }
  if (!haveMovie) {
    *problem = "no movie given";
    return std::nullopt;
  }
  if (request.output == Output::kNone) {
    *problem = "say where the movie goes: --flatten OUT, --save OUT or --in-place";
    return std::nullopt;
  }
  return request;
}

// What the services said of the call that failed: the path and the system's reason; the bare
// status only when they said nothing.
std::string StatusText(qt::OSErr status) {
  const std::string& text = qt::GetMoviesErrorText();
  return text.empty() ? "status " + std::to_string(status) : text;
}

// Opens the path in a new MyMovie, so the answer comes from the file and not from the object that
// wrote it. The tests run in order: the track is asked for only once a movie is there. A file that
// cannot be opened counts as having none.
bool HasTimecodeTrack(const std::string& path) {
  const auto url = ns::NSURL::fileURLWithPath(path);
  auto movie = std::make_unique<MyMovie>();
  return url && movie->initWithURL(*url, true) != nullptr && movie->movie() != nullptr && movie->hasTimeCodeTrack();
}

}  // namespace

// Runs in a fixed order: arguments, file check, open, the two refusals, adding the track, writing,
// reading back. Bad arguments give kExitUsage with the usage text; every later failure gives
// kExitFailed with one line on err.
int RunAddTimecodeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Looked for before anything is parsed, so --help wins even beside a wrong option.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      out << kAddTimecodeUsage;
      return kExitOk;
    }
  }
  std::string problem;
  const std::optional<Request> request = ParseRequest(args, &problem);
  if (!request) {
    err << "mov2dpx add-timecode: " << problem << "\n" << kAddTimecodeUsage;
    return kExitUsage;
  }
  const std::string& path = request->movie;
  // Checked before opening: a FIFO would keep the open waiting for a writer.
  if (const auto problem = ns::ReadableFileProblem(path)) {
    err << "mov2dpx: " << path << ": " << *problem << "\n";
    return kExitFailed;
  }
  const auto url = ns::NSURL::fileURLWithPath(path);
  auto movie = std::make_unique<MyMovie>();
  if (!url || movie->initWithURL(*url, true) == nullptr || movie->movie() == nullptr) {
    err << "mov2dpx: " << path << ": not a movie it can read: " << StatusText(movie->openStatus()) << "\n";
    return kExitFailed;
  }
  // This refusal and the next come before the track is added, so a movie that does not qualify is
  // not written, not even with --in-place.
  if (movie->videoTrack() == nullptr) {
    err << "mov2dpx: " << path << ": the movie has no video track to give a timecode track\n";
    return kExitFailed;
  }
  if (movie->hasTimeCodeTrack()) {
    err << "mov2dpx: " << path << ": the movie already has a timecode track\n";
    return kExitFailed;
  }

  // With a start the track counts from that label, in drop-frame if it was written so; without one
  // the movie makes its default track.
  const qt::OSErr added = request->start ? movie->addTimecodeTrackToMovie(*request->start, request->dropFrame)
                                         : movie->addDummyTimecodeTrackToMovie();
  if (added != qt::noErr) {
    err << "mov2dpx: " << path << ": could not add a timecode track: ";
    // The drop-frame case has to be tested first, as the next branch takes any paramErr. That one
    // can also be reached without --start, so its message speaks of the rate as well.
    if (added == qt::paramErr && request->dropFrame) {
      err << "a drop-frame start needs video at 29.97 or 59.94 frames a second and a label that is not dropped";
    } else if (added == qt::paramErr) {
      err << "the start is not a label at the video's frame rate, or that rate does not fit a timecode track";
    } else {
      err << StatusText(added);
    }
    err << "\n";
    return kExitFailed;
  }

  qt::OSErr written = qt::noErr;
  // Names the file that the messages, the reading back and the final output speak of; --in-place
  // puts the movie's path here.
  std::string writtenPath = request->outPath;
  switch (request->output) {
    case Output::kFlatten:
      written = movie->flattenToFile(request->outPath, 0);
      break;
    case Output::kSave:
      written = movie->saveToFile(request->outPath, 0);
      // Gets a message of its own, since the remedy is another option; other failures go on to the
      // common report below.
      if (written == qt::paramErr) {
        err << "mov2dpx: " << request->outPath
            << ": is the movie's own file; a saved description would point into the file it replaces"
               " (use --in-place or --flatten)\n";
        return kExitFailed;
      }
      break;
    case Output::kInPlace:
      written = movie->updateMovieFile();
      writtenPath = path;
      break;
    // Not reached, as ParseRequest refuses a request without an output; it completes the switch.
    case Output::kNone:
      break;
  }
  if (written != qt::noErr) {
    // The services name the file they failed on; said once when it is the movie's own path.
    std::string why = movie->writeProblem();
    // The 2 is for the colon and space: "/a/b.mov: disk full" becomes "disk full", and the path is
    // put in front again below.
    if (why.starts_with(writtenPath + ": ")) why.erase(0, writtenPath.size() + 2);
    err << "mov2dpx: " << writtenPath
        << ": could not write the movie: " << (why.empty() ? "status " + std::to_string(written) : why) << "\n";
    return kExitFailed;
  }
  // Success is what a reader of the written file finds, not what the write calls returned.
  if (!HasTimecodeTrack(writtenPath)) {
    err << "mov2dpx: " << writtenPath << ": the movie was written, but read again it has no timecode track\n";
    return kExitFailed;
  }
  // On success the path stands alone on out, while the complaints go to err, so a caller can take
  // the output as a file name.
  out << writtenPath << "\n";
  return kExitOk;
}

}  // namespace cli
