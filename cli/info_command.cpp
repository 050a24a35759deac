// mov2dpx info MOVIE...: what the movie holds, track by track, and its start and duration as
// timecode text (from its timecode track, or invented at the video's rate).
#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/decoders.h"
#include "cli/sequence_info.h"
#include "movie/MyMovie.h"
#include "platform/foundation/file_check.h"
#include "platform/foundation/url.h"
#include "platform/quicktime/api/movies.h"
#include "platform/quicktime/core/sample_descriptions.h"
#include "translator/decoder_stream.h"
#include "translator/shown_frames.h"

namespace cli {
namespace {

constexpr const char* kInfoUsage =
    "usage: mov2dpx info MOVIE...\n"
    "Prints each track of each movie (type, codec, size, sample count, time scale, duration, frame\n"
    "rate; a timecode track's start) and the movie's start and duration as timecode text, from its\n"
    "timecode track or, without one, invented at the video's rate (drop-frame at 29.97 and 59.94).\n"
    "For a DPX sequence (its folder or first file), the movie that to-movie would make of it.\n";

std::string FourCC(qt::OSType code) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    s[static_cast<std::size_t>(i)] = (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return s;
}

std::string Seconds(qt::TimeValue value, qt::TimeScale scale) {
  if (scale <= 0) return "?";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(value) / scale);
  return text;
}

// Samples a second, measured over the whole media.
double MeasuredRate(qt::Media media) {
  const double duration = qt::GetMediaDuration(media);
  if (duration <= 0) return 0;
  return static_cast<double>(qt::GetMediaSampleCount(media)) * qt::GetMediaTimeScale(media) / duration;
}

std::string Trimmed(const std::string& text) { return !text.empty() && text[0] == ' ' ? text.substr(1) : text; }

// The start of a timecode track, in its own words.
std::string TimecodeTrackStart(qt::Media media, qt::TimeCodeDef* def) {
  const qt::MediaHandler handler = qt::GetMediaHandler(media);
  qt::TimeCodeRecord rec{};
  long frame = 0;
  if (handler == nullptr || qt::TCGetTimeCodeAtTime(handler, 0, &frame, def, &rec, nullptr) != qt::noErr) {
    return "unreadable";
  }
  unsigned char counted[32] = {};
  if (qt::TCTimeCodeToString(handler, def, &rec, counted) != qt::noErr) return "unreadable";
  return std::string(reinterpret_cast<const char*>(counted + 1), counted[0] < 31 ? counted[0] : 31);
}

void PrintTrack(std::ostream& out, long index, qt::Track track) {
  const qt::Media media = qt::GetTrackMedia(track);
  qt::OSType type = 0;
  if (media != nullptr) qt::GetMediaHandlerDescription(media, &type, nullptr, nullptr);
  out << "  track " << index << ": " << FourCC(type);
  if (media == nullptr) {
    out << ", no media\n";
    return;
  }
  qt::OwnedHandle desc = qt::NewHandle(0);
  if (desc && qt::GetMediaSampleDescriptionCount(media) > 0) qt::GetMediaSampleDescription(media, 1, desc.get());
  const bool haveDesc = desc && desc->size() >= sizeof(qt::SampleDescription);
  if (haveDesc) {
    const auto* head = reinterpret_cast<const qt::SampleDescription*>(desc->data());
    out << ", codec " << FourCC(head->dataFormat);
  }
  const bool video = type == qt::VideoMediaType || type == qt::MPEGMediaType;
  if (type == qt::VideoMediaType && haveDesc && desc->size() >= sizeof(qt::ImageDescription)) {
    const auto* image = reinterpret_cast<const qt::ImageDescription*>(desc->data());
    out << ", " << image->width << "x" << image->height;
  }
  const long samples = qt::GetMediaSampleCount(media);
  const qt::TimeScale scale = qt::GetMediaTimeScale(media);
  const qt::TimeValue duration = qt::GetMediaDuration(media);
  out << ", " << samples << (samples == 1 ? " sample" : " samples") << ", time scale " << scale << ", duration "
      << duration << " (" << Seconds(duration, scale) << ")";
  if (video) {
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.3f", MeasuredRate(media));
    out << ", " << rate << " fps";
  }
  if (type == qt::TimeCodeMediaType) {
    qt::TimeCodeDef def{};
    const std::string start = TimecodeTrackStart(media, &def);
    out << ", start " << start;
    if (start != "unreadable") {
      out << " (" << static_cast<int>(def.numFrames) << " fps" << ((def.flags & qt::tcDropFrame) ? " drop-frame" : "")
          << ")";
    }
  }
  out << (qt::GetTrackEnabled(track) ? "" : ", disabled") << "\n";
}

// Drop-frame text is invented only where the video really runs at 29.97 or 59.94 (the rows of the
// frame-rate classification, not its fallback for rates it does not know).
bool InventsDropFrame(MyMovie& movie) {
  const qt::Media media = movie.videoMedia();
  if (media == nullptr) return false;
  const double r = MeasuredRate(media);
  return (r >= 29.0 && r < 29.98828) || (r >= 59.0 && r < 59.96875);
}

// The movie time of the first video frame, 0 when none is shown.
qt::TimeValue FirstVideoFrameTime(qt::Movie movie) {
  const qt::OSType vide = qt::VideoMediaType;
  qt::TimeValue time = -1;
  qt::GetMovieNextInterestingTime(movie, qt::nextTimeMediaSample | qt::nextTimeEdgeOK, 1, &vide, 0, 0x10000, &time,
                                  nullptr);
  return time < 0 ? 0 : time;
}

// How many frames of the video fit before a movie time, rounded: movie times are whole units, a
// frame's duration in movie time seldom is (41.67 at 24 a second in ffmpeg's 1000ths), so dividing
// by the whole-unit average would land a frame early.
std::int32_t FramesBefore(MyMovie& movie, qt::TimeValue movieTime) {
  const qt::Media media = movie.videoMedia();
  const double samples = static_cast<double>(qt::GetMediaSampleCount(media));
  const double mediaScale = qt::GetMediaTimeScale(media);
  const double perFrame =
      static_cast<double>(qt::GetMediaDuration(media)) * qt::GetMovieTimeScale(movie.movie()) / (mediaScale * samples);
  if (!(perFrame > 0)) return 0;
  return static_cast<std::int32_t>(std::lround(movieTime / perFrame));
}

// Whether --decode is needed for RGB images of the movie's frames, and whether this build can do it.
std::string DecodeNeed(const MyMovie& movie, const codec::DecoderFactory* decoders) {
  const qt::OSType codec = movie.codecType();
  if (translator::StoredAsTenBitRgb(codec)) return "not needed, the frames are 10-bit RGB (copied as they are)";
  std::string need = "needed for RGB images of codec " + FourCC(codec) + "; ";
  if (decoders == nullptr) return need + "this mov2dpx was built without decoders";
  return need + (decoders->canDecode(codec) ? "this build decodes it" : "this build cannot decode it");
}

int DescribeMovie(const std::string& path, const codec::DecoderFactory* decoders, std::ostream& out,
                  std::ostream& err) {
  if (NamesDpxSequence(path)) return DescribeDpxSequence(path, out, err);
  // Checked before opening: a FIFO would keep the open waiting for a writer.
  if (const auto problem = ns::ReadableFileProblem(path)) {
    err << "mov2dpx: " << path << ": " << *problem << "\n";
    return kExitFailed;
  }
  const auto url = ns::NSURL::fileURLWithPath(path);
  auto movie = std::make_unique<MyMovie>();
  if (!url || movie->initWithURL(*url, true) == nullptr || movie->movie() == nullptr) {
    err << "mov2dpx: " << path << ": not a movie it can read (status " << movie->openStatus();
    const std::string& why = qt::GetMoviesErrorText();
    if (!why.empty()) err << ": " << why;
    err << ")\n";
    return kExitFailed;
  }
  const qt::Movie m = movie->movie();
  const long tracks = qt::GetMovieTrackCount(m);
  const qt::TimeScale scale = qt::GetMovieTimeScale(m);
  const qt::TimeValue duration = qt::GetMovieDuration(m);
  out << path << "\n";
  out << "  movie: time scale " << scale << ", duration " << duration << " (" << Seconds(duration, scale) << "), "
      << tracks << (tracks == 1 ? " track" : " tracks") << "\n";
  for (long i = 1; i <= tracks; ++i) PrintTrack(out, i, qt::GetMovieIndTrack(m, i));

  if (movie->videoTrack() == nullptr) {
    err << "mov2dpx: " << path << ": the movie has no video track\n";
    return kExitFailed;
  }
  const qt::TimeValue firstFrame = FirstVideoFrameTime(m);
  // The duration counts the video's frames. The movie's duration over its average frame duration
  // (a whole number of movie time units) can be a frame off: 2000 / 42 is 47 for 48 frames at 24 a
  // second in ffmpeg's movie time scale of 1000.
  const std::int32_t frames = movie->frameCount();
  if (movie->hasTimeCodeTrack()) {
    out << "  timecode start: " << movie->getTimecodeStringAtTime(firstFrame) << " (timecode track)\n";
    out << "  timecode duration: " << movie->getTimecodeStringForFrameCount(frames) << "\n";
  } else {
    const bool dropFrame = InventsDropFrame(*movie);
    out << "  timecode start: "
        << Trimmed(movie->inventTimecodeStringForFrameCount(FramesBefore(*movie, firstFrame), dropFrame))
        << " (invented, " << (dropFrame ? "drop-frame" : "non-drop-frame") << ")\n";
    out << "  timecode duration: " << Trimmed(movie->inventTimecodeStringForFrameCount(frames, dropFrame)) << "\n";
  }
  out << "  --decode: " << DecodeNeed(*movie, decoders) << "\n";
  // An editor's edit list may show other frames than the media stores (trims, repeats, gaps).
  std::string shownProblem;
  const auto shown = translator::ShownFrames(*movie, &shownProblem);
  if (!shown) {
    out << "  frames: " << frames << " stored; the frames shown cannot be told: " << shownProblem << "\n";
  } else if (static_cast<std::int64_t>(shown->size()) != frames) {
    out << "  frames: " << frames << " stored, " << shown->size() << " shown by the edit list (--shown-frames)\n";
  }
  return kExitOk;
}

}  // namespace

int RunInfoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> paths;
  bool optionsDone = false;
  for (const std::string& arg : args) {
    if (!optionsDone && (arg == "--help" || arg == "-h")) {
      out << kInfoUsage;
      return kExitOk;
    }
    if (!optionsDone && arg == "--") {
      optionsDone = true;
      continue;
    }
    if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
      err << "mov2dpx info: unknown option " << arg << "\n" << kInfoUsage;
      return kExitUsage;
    }
    paths.push_back(arg);
  }
  if (paths.empty()) {
    err << "mov2dpx info: no movie given\n" << kInfoUsage;
    return kExitUsage;
  }
  int status = kExitOk;
  const std::unique_ptr<codec::DecoderFactory> decoders = MakeDecoders();
  for (const std::string& path : paths) {
    if (DescribeMovie(path, decoders.get(), out, err) != kExitOk) status = kExitFailed;
  }
  return status;
}

}  // namespace cli
