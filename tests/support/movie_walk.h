// Opens a movie and touches everything a caller can reach through the public calls: every track and
// media, every sample description and its extensions, every sample's time and bytes, the movie-time
// walk, and the timecode of every timecode media. Shared by the fuzzer and the hostile-file tests,
// so that what the fuzzer explores is what the tests pin down. Header-only, so that the fuzzer needs
// nothing else of the tests' support (it has no GoogleTest).
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/quicktime/api/movies.h"

namespace m2dwalk {

struct WalkLimits {
  long samplesPerMedia = 100000;  // beyond this, the first and last halves are walked
  long movieSteps = 100000;       // steps of the movie-time walk
  long maxSampleBytes = 64L << 20;
};

// An error a call of the walk gave: the call, its status and the text the movie services had for
// it right after (GetMoviesErrorText).
struct WalkError {
  std::string call;
  qt::OSErr status = qt::noErr;
  std::string text;

  // "CALL STATUS TEXT", e.g. "NewMovieFromFilePath -2048 moov: no movie atom": one line of a
  // table of expected errors.
  std::string line() const { return call + " " + std::to_string(status) + (text.empty() ? "" : " " + text); }
};

struct WalkResult {
  qt::OSErr openStatus = qt::noErr;
  std::string openText;
  std::optional<WalkError> firstError;  // the first error of the walk, in the order it makes its calls
  long tracks = 0;
  long samplesRead = 0;
  long sampleErrors = 0;
  long descriptionErrors = 0;
  long timecodeErrors = 0;
  long timecodesRead = 0;
  bool movieWalkMonotonic = true;  // the movie-time walk never went backwards or stood still
  long locationsPastFile = 0;      // sample locations whose last byte the data file does not hold

  bool opened() const { return openStatus == qt::noErr; }
  // Opening failed, or some sample could not be had: what a hostile file must give.
  bool anyError() const { return !opened() || sampleErrors > 0 || descriptionErrors > 0 || timecodeErrors > 0; }
  // The first error's line, or "none".
  std::string firstErrorLine() const { return firstError ? firstError->line() : "none"; }
};

namespace detail {

inline void noteError(WalkResult& r, const char* call, qt::OSErr status) {
  if (!r.firstError) r.firstError = WalkError{call, status, qt::GetMoviesErrorText()};
}

inline void walkExtensions(qt::Handle desc, WalkResult& r) {
  static constexpr qt::OSType kTypes[] = {
      qt::FOUR_CHAR_CODE("colr"), qt::FOUR_CHAR_CODE("gama"), qt::FOUR_CHAR_CODE("fiel"), qt::FOUR_CHAR_CODE("Rnge"),
      qt::FOUR_CHAR_CODE("DpxE"), qt::FOUR_CHAR_CODE("pasp"), qt::FOUR_CHAR_CODE("clap")};
  for (qt::OSType type : kTypes) {
    long count = 0;
    if (const qt::OSErr e = qt::CountImageDescriptionExtensionType(desc, type, &count); e != qt::noErr) {
      ++r.descriptionErrors;
      noteError(r, "CountImageDescriptionExtensionType", e);
      continue;
    }
    for (long i = 1; i <= std::min<long>(count, 64); ++i) {
      qt::OwnedHandle ext;
      if (const qt::OSErr e = qt::GetImageDescriptionExtension(desc, &ext, type, i); e != qt::noErr) {
        ++r.descriptionErrors;
        noteError(r, "GetImageDescriptionExtension", e);
      } else if (ext && ext->size() > 0) {
        (void)ext->data()[ext->size() - 1];
      }
    }
  }
}

inline void walkTimecode(qt::Media media, WalkResult& r) {
  qt::MediaHandler mh = qt::GetMediaHandler(media);
  if (!mh) {
    ++r.timecodeErrors;
    noteError(r, "GetMediaHandler", qt::GetMoviesError());
    return;
  }
  const qt::TimeValue duration = qt::GetMediaDuration(media);
  const qt::TimeValue times[] = {0, duration / 2, duration > 0 ? duration - 1 : 0};
  for (qt::TimeValue t : times) {
    long frame = 0;
    qt::TimeCodeDef def{};
    qt::TimeCodeRecord rec{};
    if (const qt::OSErr e = qt::TCGetTimeCodeAtTime(mh, t, &frame, &def, &rec, nullptr); e != qt::noErr) {
      ++r.timecodeErrors;
      noteError(r, "TCGetTimeCodeAtTime", e);
      continue;
    }
    unsigned char text[32] = {};
    if (const qt::OSErr e = qt::TCTimeCodeToString(mh, &def, &rec, text); e != qt::noErr) {
      ++r.timecodeErrors;
      noteError(r, "TCTimeCodeToString", e);
    }
    qt::TimeCodeRecord back{};
    if (const qt::OSErr e = qt::TCFrameNumberToTimeCode(mh, frame, &def, &back); e != qt::noErr) {
      ++r.timecodeErrors;
      noteError(r, "TCFrameNumberToTimeCode", e);
    }
    long again = 0;
    (void)qt::TCTimeCodeToFrameNumber(mh, &def, &rec, &again);
    ++r.timecodesRead;
  }
}

inline void walkSamples(qt::Media media, const WalkLimits& lim, WalkResult& r) {
  const long count = qt::GetMediaSampleCount(media);
  if (count <= 0) return;
  qt::OwnedHandle data = qt::NewHandle(0);
  qt::OwnedHandle desc = qt::NewHandle(0);
  if (!data || !desc) return;
  auto visit = [&](long n) {
    qt::TimeValue t = -1, d = 0;
    qt::SampleNumToMediaTime(media, n, &t, &d);
    if (t < 0) {
      ++r.sampleErrors;
      noteError(r, "SampleNumToMediaTime", qt::GetMoviesError());
      return;
    }
    long back = 0;
    qt::MediaTimeToSampleNum(media, t, &back, nullptr, nullptr);
    // The sample shown n-th and the one shown at its display time: lookups any caller may make.
    long shown = 0;
    qt::TimeValue shownAt = -1;
    qt::MediaDisplayIndexToSampleNum(media, n, &shown, &shownAt, nullptr);
    if (shownAt >= 0) qt::MediaDisplayTimeToSampleNum(media, shownAt, &shown, nullptr, nullptr);
    long size = 0, descIndex = 0, got = 0;
    qt::TimeValue st = 0, sd = 0;
    short flags = 0;
    const qt::OSErr e = qt::GetMediaSample(media, data.get(), lim.maxSampleBytes, &size, t, &st, &sd, desc.get(),
                                           &descIndex, 1, &got, &flags);
    if (e != qt::noErr) {
      ++r.sampleErrors;
      noteError(r, "GetMediaSample", e);
      return;
    }
    // Touch the ends of what came back, so a short buffer shows under ASan.
    if (size > 0 && static_cast<std::size_t>(size) <= data->size()) {
      (void)data->data()[0];
      (void)data->data()[size - 1];
    }
    ++r.samplesRead;
    // Where the sample lies, as a caller that copies it without reading it sees it: its last byte
    // must be in the file.
    qt::MediaSampleLocation at;
    if (qt::GetMediaSampleLocation(media, back > 0 ? back : n, &at) == qt::noErr && at.fd >= 0 && at.size > 0) {
      std::uint8_t last = 0;
      if (::pread(at.fd, &last, 1, static_cast<off_t>(at.offset + at.size - 1)) != 1) ++r.locationsPastFile;
    }
  };
  if (count <= lim.samplesPerMedia) {
    for (long n = 1; n <= count; ++n) visit(n);
  } else {
    const long half = lim.samplesPerMedia / 2;
    for (long n = 1; n <= half; ++n) visit(n);
    for (long n = count - half + 1; n <= count; ++n) visit(n);
  }
  // The media-time walk from the start, bounded.
  qt::TimeValue t = 0;
  short flags = qt::nextTimeMediaSample | qt::nextTimeEdgeOK;
  for (long step = 0; step < std::min(count, lim.samplesPerMedia) + 2; ++step) {
    qt::TimeValue next = -1, dur = 0;
    qt::GetMediaNextInterestingTime(media, flags, t, 0x10000, &next, &dur);
    if (next < 0 || (step > 0 && next <= t)) break;
    t = next;
    flags = qt::nextTimeMediaSample;
  }
}

inline void walkMovieTime(qt::Movie movie, const WalkLimits& lim, WalkResult& r) {
  const qt::OSType vide = qt::VideoMediaType;
  qt::TimeValue t = 0;
  short flags = qt::nextTimeMediaSample | qt::nextTimeEdgeOK;
  for (long step = 0; step < lim.movieSteps; ++step) {
    qt::TimeValue next = -1, dur = 0;
    qt::GetMovieNextInterestingTime(movie, flags, 1, &vide, t, 0x10000, &next, &dur);
    if (next < 0) break;
    if (step > 0 && next <= t) {
      r.movieWalkMonotonic = false;
      break;
    }
    t = next;
    flags = qt::nextTimeMediaSample;
  }
  // And backwards once from the end, as the timecode end case does.
  qt::TimeValue prev = -1;
  qt::GetMovieNextInterestingTime(movie, qt::nextTimeMediaSample, 1, &vide, qt::GetMovieDuration(movie),
                                  static_cast<qt::Fixed>(0xFFFF0000), &prev, nullptr);
}

}  // namespace detail

inline WalkResult walkMovieFile(const std::string& path, const WalkLimits& lim = {}) {
  WalkResult r;
  qt::OwnedMovie movie;
  r.openStatus = qt::NewMovieFromFilePath(path, &movie);
  if (r.openStatus == qt::noErr && !movie) r.openStatus = qt::invalidMovie;  // success without a movie is a fault
  if (r.openStatus != qt::noErr) {
    r.openText = qt::GetMoviesErrorText();
    detail::noteError(r, "NewMovieFromFilePath", r.openStatus);
    // Its text starts with the file's path: left out, so that the line reads the same wherever the
    // file lies.
    std::string& text = r.firstError->text;
    if (text.starts_with(path + ": ")) text.erase(0, path.size() + 2);
    return r;
  }
  qt::Movie m = movie.get();
  qt::Rect box{};
  qt::GetMovieBox(m, &box);
  (void)qt::GetMovieTimeScale(m);
  qt::MoviesTask(m, 0);
  r.tracks = qt::GetMovieTrackCount(m);
  for (long i = 1; i <= std::min<long>(r.tracks, 1000); ++i) {
    qt::Track track = qt::GetMovieIndTrack(m, i);
    if (!track) continue;
    (void)qt::GetTrackDuration(track);
    (void)qt::TrackTimeToMediaTime(0, track);
    for (long k = 1; k <= std::min<long>(qt::GetTrackReferenceCount(track, qt::TimeCodeTrackReferenceType), 16); ++k)
      (void)qt::GetTrackReference(track, qt::TimeCodeTrackReferenceType, k);
    qt::Media media = qt::GetTrackMedia(track);
    if (!media) continue;
    qt::OSType type = 0;
    std::string name;
    qt::GetMediaHandlerDescription(media, &type, &name, nullptr);
    (void)qt::GetMediaTimeScale(media);
    const long descCount = qt::GetMediaSampleDescriptionCount(media);
    for (long d = 1; d <= std::min<long>(descCount, 256); ++d) {
      qt::OwnedHandle desc = qt::NewHandle(0);
      qt::GetMediaSampleDescription(media, d, desc.get());
      if (qt::GetMoviesError() != qt::noErr || desc->size() == 0) {
        ++r.descriptionErrors;
        detail::noteError(r, "GetMediaSampleDescription", qt::GetMoviesError());
        continue;
      }
      if (type == qt::VideoMediaType || type == qt::MPEGMediaType) detail::walkExtensions(desc.get(), r);
    }
    detail::walkSamples(media, lim, r);
    if (type == qt::TimeCodeMediaType) detail::walkTimecode(media, r);
    if (type == qt::MPEGMediaType) {
      bool isMpeg = false;
      qt::MediaHandler mh = qt::GetMediaHandler(media);
      (void)qt::MediaHasCharacteristic(mh, qt::FOUR_CHAR_CODE("mpeg"), &isMpeg);
      qt::Fixed rate = 0;
      qt::Size n = sizeof rate;
      (void)qt::MediaGetPublicInfo(mh, qt::FOUR_CHAR_CODE("orat"), &rate, &n);
    }
  }
  detail::walkMovieTime(m, lim, r);
  return r;
}

}  // namespace m2dwalk
