// mov2dpx info MOVIE...: what the movie holds, track by track, and its start and duration as
// timecode text (from its timecode track, or invented at the video's rate).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/decoders.h"
#include "cli/info_json.h"
#include "cli/movie_timing.h"
#include "cli/sequence_info.h"
#include "cli/sound_info.h"
#include "dpx/header_template.h"
#include "dpx/sample_form.h"
#include "movie/MyMovie.h"
#include "platform/foundation/file_check.h"
#include "platform/foundation/url.h"
#include "platform/quicktime/api/movies.h"
#include "platform/quicktime/core/sample_descriptions.h"
#include "translator/decoder_stream.h"
#include "translator/first_picture.h"
#include "translator/movie_header.h"
#include "translator/shown_frames.h"

namespace cli {
namespace {

constexpr const char* kInfoUsage =
    "usage: mov2dpx info [--json] MOVIE...\n"
    "Prints each track of each movie (type, codec, size, sample count, time scale, duration, frame\n"
    "rate; a timecode track's start), each sound track (codec, rate, channels, form, and what\n"
    "--audio would write of it), the movie's start and duration as timecode text, from its\n"
    "timecode track or, without one, invented at the video's rate (drop-frame at 29.97 and 59.94),\n"
    "and whether its DPX files will be readable images.\n"
    "For a DPX sequence (its folder or first file), the movie that to-movie would make of it.\n"
    "  --json  one JSON object per movie (an array for several), an \"error\" for a file that is no\n"
    "          movie\n";

// The value is in units of the scale: 48048 at 24000 prints "2.002 s". A scale of zero or less
// cannot be divided by and prints "?".
std::string Seconds(qt::TimeValue64 value, qt::TimeScale scale) {
  if (scale <= 0) return "?";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(value) / scale);
  return text;
}

// Builds one line piece by piece, adding each fact only once the data it is read from is known to
// be there. A track without media ends its line early, since everything after that is asked of the
// media.
void PrintTrack(std::ostream& out, long index, qt::Track track) {
  const qt::Media media = qt::GetTrackMedia(track);
  qt::OSType type = 0;
  if (media != nullptr) qt::GetMediaHandlerDescription(media, &type, nullptr, nullptr);
  out << "  track " << index << ": " << dpx::FourCCText(type);
  if (media == nullptr) {
    out << ", no media\n";
    return;
  }
  qt::OwnedHandle desc = qt::NewHandle(0);
  // Only the first description is read, so a track with several is shown by the codec and size of
  // its first.
  if (desc && qt::GetMediaSampleDescriptionCount(media) > 0) qt::GetMediaSampleDescription(media, 1, desc.get());
  // The handle starts empty and stays so when the media has no description. The size check keeps
  // the casts below from reading past the end of the data.
  const bool haveDesc = desc && desc->size() >= sizeof(qt::SampleDescription);
  if (haveDesc) {
    const auto* head = reinterpret_cast<const qt::SampleDescription*>(desc->data());
    out << ", codec " << dpx::FourCCText(head->dataFormat);
  }
  const bool video = type == qt::VideoMediaType || type == qt::MPEGMediaType;
  // The larger image structure has a size check of its own, because a description can be long
  // enough for the common head and still too short for the width and height.
  if (type == qt::VideoMediaType && haveDesc && desc->size() >= sizeof(qt::ImageDescription)) {
    const auto* image = reinterpret_cast<const qt::ImageDescription*>(desc->data());
    out << ", " << image->width << "x" << image->height;
  }
  const long samples = qt::GetMediaSampleCount(media);
  const qt::TimeScale scale = qt::GetMediaTimeScale(media);
  const qt::TimeValue64 duration = qt::GetMediaDuration64(media);
  out << ", " << samples << (samples == 1 ? " sample" : " samples") << ", time scale " << scale << ", duration "
      << duration << " (" << Seconds(duration, scale) << ")";
  // MPEG media gets a frame rate like video, but no size, as that is read from the image
  // description of video media alone.
  if (video) {
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.3f", MeasuredRate(media));
    out << ", " << rate << " fps";
  }
  if (type == qt::TimeCodeMediaType) {
    qt::TimeCodeDef def{};
    // One call gives both the start text and the definition it was read with. The text
    // "unreadable" marks a failure, and the rate and drop-frame flag are then left out.
    const std::string start = TimecodeTrackStart(media, &def);
    out << ", start " << start;
    if (start != "unreadable") {
      out << " (" << static_cast<int>(def.numFrames) << " fps" << ((def.flags & qt::tcDropFrame) ? " drop-frame" : "")
          << ")";
    }
  }
  out << (qt::GetTrackEnabled(track) ? "" : ", disabled") << "\n";
}

// Whether the movie's DPX files will be images a DPX reader shows, and in what form.
std::string DpxFilesText(MyMovie& movie) {
  // No form means that a DPX header cannot describe the samples; the text then names the codec and
  // returns before any of the notes on readers, which all need a form.
  const std::optional<dpx::SampleForm> form = StoredSampleFormOf(&movie);
  if (!form) {
    return "not readable as images (codec " + dpx::FourCCText(movie.codecType()) +
           " is not one a DPX header can describe; the files hold its samples unchanged)";
  }
  std::string text = "readable images (" + dpx::DescribeSampleForm(*form);
  const DPX_U32 padding = dpx::LineEndPadding(*form, dpx::FrameDimensionToU32(movie.frameSize().width));
  if (padding > 0) text += ", " + std::to_string(padding) + " bytes of padding per line";
  text += ")";
  // What the readers people use make of these forms (each tried): padded rows are read right by
  // OpenImageIO only, and OpenImageIO refuses the 8-bit YCbCr forms.
  if (padding > 0) {
    text += "; ffmpeg, ImageMagick and GraphicsMagick ignore the padding (OpenImageIO reads it): --decode for them";
  }
  const qt::OSType codec = movie.codecType();
  // This test stands apart from the padding one, so a movie can get both notes.
  if (codec == qt::FOUR_CHAR_CODE("2vuy") || codec == qt::FOUR_CHAR_CODE("v408")) {
    text += "; OpenImageIO refuses this form: --decode for RGB images";
  }
  return text;
}

// Interlaced frames: the movie's fiel, and what of it DPX readers see (interlace and field number,
// which name the field shown first) and what only to-movie reads back (the files' description).
std::string FieldsText(const dpx::VideoFacts& facts) {
  const char* order = "an unknown field order";
  bool stored = false;  // stored in another order than shown
  // A code outside these four keeps the "unknown" wording. Only 9 and 14 store the fields in
  // another order than they are shown, so fiel 2/9 gets the longer text about to-movie and fiel
  // 2/1 does not.
  switch (facts.fieldOrder) {
    case 1: order = "tt, the top field first"; break;
    case 6: order = "bb, the bottom field first"; break;
    case 9: order = "tb, the top field stored first, the bottom one shown first"; stored = true; break;
    case 14: order = "bt, the bottom field stored first, the top one shown first"; stored = true; break;
    default: break;
  }
  std::string text = "interlaced, fiel " + std::to_string(facts.fieldCount) + "/" + std::to_string(facts.fieldOrder) +
                     " (" + order + ")";
  if (stored) {
    text += "; DPX readers see only interlace and field number (the field shown first), to-movie restores the fiel "
            "from the files' description";
  }
  return text;
}

// Whether --decode is needed for RGB images of the movie's frames, and whether this build can do it.
// The decoders are loaded only for a movie that needs them.
std::string DecodeNeed(MyMovie& movie) {
  const qt::OSType codec = movie.codecType();
  // Returns before Decoders() is called, so frames that are already 10-bit RGB never cause the
  // codec library to be loaded.
  if (translator::StoredAsTenBitRgb(codec)) return "not needed, the frames are 10-bit RGB (copied as they are)";
  std::string need = "needed for RGB images of codec " + dpx::FourCCText(codec) + "; ";
  std::string why;
  const codec::DecoderFactory* decoders = Decoders(&why);
  // The reason from Decoders() ends the sentence begun in need, so the line reads as one whether
  // the build has no decoders or the library did not load.
  if (decoders == nullptr) return need + why;
  if (!decoders->canDecode(codec)) return need + "this build cannot decode it";
  need += "this build decodes it";
  // A picture is really decoded here, to learn its depth and alpha. If that fails the line is
  // still printed: the depth is left out, and alpha rests on the stream's description alone.
  const std::optional<translator::FirstPicture> first = translator::DecodeFirstPicture(movie, *decoders);
  // No first picture counts as 0 bits and adds nothing. 8 bits adds just the depth, while 12 also
  // adds the note that the files have 10 by default.
  if (const int bits = first ? first->bits : 0; bits > 0) {
    need += ", its pictures at " + std::to_string(bits) + " bits per component";
    if (bits > 10) need += " (the files have 10 unless --decode-depth 12 or 16)";
  }
  // As the conversion tells it: by the description, or by the picture where only that can say.
  const codec::StreamDescription stream = translator::DecoderStreamOf(movie);
  if (codec::StreamHasAlpha(stream) || (codec::AlphaToldOnlyByPictures(stream) && first && first->alpha)) {
    need += "; its pictures carry alpha (RGBA files, descriptor 51; --no-alpha leaves it out)";
  }
  return need;
}

// Writes the facts to out and the problems to err, going from the cheapest check to the dearest:
// the kind of path, the file, the opening of the movie, its tracks, then the facts that need a
// video track. The status can be a failure even though part of the description has been written.
int DescribeMovie(const std::string& path, std::ostream& out,
                  std::ostream& err) {
  // Tested first because a sequence may be given as a folder, which is not opened as a movie at
  // all.
  if (NamesDpxSequence(path)) return DescribeDpxSequence(path, out, err);
  // Checked before opening: a FIFO would keep the open waiting for a writer.
  if (const auto problem = ns::ReadableFileProblem(path)) {
    err << "mov2dpx: " << path << ": " << *problem << "\n";
    return kExitFailed;
  }
  const auto url = ns::NSURL::fileURLWithPath(path);
  auto movie = std::make_unique<MyMovie>();
  // The order of the tests matters: the URL is dereferenced only once it is known to exist, and
  // the movie is asked for only after initWithURL has succeeded.
  if (!url || movie->initWithURL(*url, true) == nullptr || movie->movie() == nullptr) {
    // The engine's words for what it met; a bare status only when it has none.
    const std::string& why = qt::GetMoviesErrorText();
    err << "mov2dpx: " << path
        << ": not a movie it can read: " << (why.empty() ? "status " + std::to_string(movie->openStatus()) : why)
        << "\n";
    return kExitFailed;
  }
  const qt::Movie m = movie->movie();
  const long tracks = qt::GetMovieTrackCount(m);
  const qt::TimeScale scale = qt::GetMovieTimeScale(m);
  const qt::TimeValue64 duration = qt::GetMovieDuration64(m);
  out << path << "\n";
  out << "  movie: time scale " << scale << ", duration " << duration << " (" << Seconds(duration, scale) << "), "
      << tracks << (tracks == 1 ? " track" : " tracks") << "\n";
  // Track indices start at 1, so the loop includes the count itself.
  for (long i = 1; i <= tracks; ++i) PrintTrack(out, i, qt::GetMovieIndTrack(m, i));
  PrintSoundTracks(out, m, path);

  // Comes after the track lists on purpose of order: a movie with sound alone still shows its
  // tracks, then counts as failed. Everything below relies on the video track.
  if (movie->videoTrack() == nullptr) {
    err << "mov2dpx: " << path << ": the movie has no video track\n";
    return kExitFailed;
  }
  const std::int32_t frames = movie->frameCount();
  const MovieTimecode timecode = TimecodeOf(*movie);
  out << "  timecode start: " << timecode.start;
  if (timecode.fromTrack) {
    out << " (timecode track)\n";
  } else {
    out << " (invented, " << (timecode.dropFrame ? "drop-frame" : "non-drop-frame") << ")\n";
  }
  out << "  timecode duration: " << timecode.duration << "\n";
  if (const auto reel = movie->reelName()) out << "  reel: " << *reel << "\n";
  out << "  DPX files: " << DpxFilesText(*movie) << "\n";
  // Only a field count of 2 means interlaced frames, so a progressive movie, or one that does not
  // say, gets no line.
  if (const dpx::VideoFacts facts = VideoFactsOf(movie.get(), path); facts.fieldCount == 2)
    out << "  fields: " << FieldsText(facts) << "\n";
  out << "  --decode: " << DecodeNeed(*movie) << "\n";
  // An editor's edit list may show other frames than the media stores (trims, repeats, gaps).
  std::string shownProblem;
  const auto shown = translator::ShownFrames(*movie, &shownProblem);
  // An edit list that cannot be followed is reported in the text with its reason, but does not
  // make the movie fail.
  if (!shown) {
    out << "  frames: " << frames << " stored; the frames shown cannot be told: " << shownProblem << "\n";
  } else if (static_cast<std::int64_t>(shown->size()) != frames) {
    // Printed only when the counts differ: 100 stored and 90 shown gives the line, 100 and 100
    // gives none.
    out << "  frames: " << frames << " stored, " << shown->size() << " shown by the edit list (--shown-frames)\n";
  }
  return kExitOk;
}

}  // namespace

// Reads all the arguments before opening any movie, so a usage error leaves out empty. Options may
// stand between paths, and --help ends the run as soon as it is met.
int RunInfoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> paths;
  bool optionsDone = false;
  bool json = false;
  for (const std::string& arg : args) {
    if (!optionsDone && (arg == "--help" || arg == "-h")) {
      out << kInfoUsage;
      return kExitOk;
    }
    if (!optionsDone && arg == "--json") {
      json = true;
      continue;
    }
    if (!optionsDone && arg == "--") {
      optionsDone = true;
      continue;
    }
    // A lone "-" is taken as a path, as is anything after "--", which lets a movie's name begin
    // with a dash.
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
  if (json) {
    // The objects are collected and written in one go, so that out holds a single JSON document. A
    // movie that fails still has its object there, and makes the exit status a failure.
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const std::string& path : paths) {
      bool ok = false;
      all.push_back(MovieInfoJson(path, &ok));
      if (!ok) status = kExitFailed;
    }
    // The number of paths given decides the shape, not how many could be read: one path prints a
    // bare object, two or more an array in the order given.
    out << (paths.size() == 1 ? all.front() : all).dump(2) << "\n";
    return status;
  }
  for (const std::string& path : paths) {
    // A failure is remembered but does not end the loop, so the movies after it are still
    // described.
    if (DescribeMovie(path, out, err) != kExitOk) status = kExitFailed;
  }
  return status;
}

}  // namespace cli
