// MyMovie: the movie source. One object per movie file: opens it, describes its first video track,
// counts and times frames, fetches frame samples, reads and invents timecode, edits and writes the
// movie. Its operations are spread over several files of this folder, one concern each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mov2dpx/platform/foundation/geometry.h"
#include "mov2dpx/platform/foundation/url.h"
#include "mov2dpx/platform/quicktime/api/movies.h"
#include "mov2dpx/platform/quicktime/api/ns_movie.h"
#include "mov2dpx/timecode/timecode.h"

class MyMovie : public qt::NSMovie {
 public:
  MyMovie() = default;  // every field zero
  ~MyMovie() override;  // dealloc: disposes of the two handles

  // ---- Opening and video description ----
  // Returns this object (opened, or with every field zero when the movie could not be opened), or
  // null when the base class gives none.
  MyMovie* initWithURL(const ns::NSURL& url, bool byReference) override;
  qt::OSErr getMovieInfo();
  qt::OSErr getVideoInfo();
  void disableClosedCaptionTrack();
  qt::OSErr GetTrackFPS();

  std::int32_t frameCount();
  qt::OSType codecType() const { return m_movieCodecType; }
  ns::NSSize frameSize() const { return m_movieSize; }
  qt::Fixed frameRate() const { return m_frameRate; }
  std::int32_t depth() const { return m_depth; }
  float aspectRatio() const;
  qt::Fixed gamma() const { return m_gamma; }
  std::uint16_t colorSpace() const { return m_colorSpace; }
  bool hasColrGamaInfo() const { return m_hasColrGamaInfo; }
  bool littleEndianMovieData() const { return m_littleEndianMovieData; }
  bool hasTimeCodeTrack() const { return m_bGotTimecode; }
  std::optional<std::string> codecString() const;  // nil: none

  // ---- Frame counting, timing and samples ----
  std::uint32_t countMovieFrames(qt::Movie movie);
  std::uint32_t countMediaFrames(qt::Media media);
  qt::TimeValue getMediaTimeForFrame(std::int32_t frame);
  qt::TimeValue firstFrameStartTime() const;
  qt::TimeValue avgFrameDuration() const { return m_avgDuration; }
  qt::TimeValue firstFrameMovieStartTime() const;
  qt::TimeValue avgMovieFrameDuration() const { return m_avgMovieFrameDuration; }
  // The frame's sample bytes, owned by this object until the next call; null when there are none.
  qt::Handle pixelDataForFrame(std::int32_t frame, std::uint32_t* dataSize);
  // Where the frame's sample bytes are, without reading them, for copying a large sample in pieces;
  // false when they cannot be had (nothing is logged: pixelDataForFrame says why).
  bool sampleLocationForFrame(std::int32_t frame, qt::MediaSampleLocation* location) const;
  // Decoded pictures come out in display order, which B-frames make another than the samples':
  // the sample shown frame-th (0-based) when every sample is shown in that order; -1 when there is
  // no such frame. Without composition offsets it is the frame index itself.
  std::int32_t presentedSampleForFrame(std::int32_t frame) const;

  // ---- Timecode track and DPX timecode ----
  qt::OSErr getTimecodeInfo();
  qt::OSErr getTimeCodeAtTime(qt::TimeValue movieTime, qt::TimeCodeDef* def, qt::TimeCodeRecord* rec);
  // The DPX time code word of stored sample `frame`: the timecode of when it is shown (its display
  // time through the edit list), so that B-frames stored out of order keep their labels.
  std::uint32_t dpxTimecodeForFrame(std::int32_t frame);
  // The DPX time code word of the frame shown frame-th in display order: the timecode of when its
  // sample is shown (its display time through the edit list), as decoded frames carry it.
  std::uint32_t dpxTimecodeForPresentedFrame(std::int32_t frame);
  // The DPX time code word of whatever the movie shows at a movie time (a frame an edit list
  // repeats or moves has the timecode of where it is shown); 0xFFFFFFFF without a timecode there.
  std::uint32_t dpxTimecodeAtMovieTime(qt::TimeValue movieTime);
  // The same three as the timecode itself, in the timecode track's own counting (its rate, its
  // labels a second, drop-frame or not): what a label the user gives is counted in, and what a
  // file is named by (above 30 labels a second the word holds frame pairs, the label the frame).
  // None where the word would be 0xFFFFFFFF.
  std::optional<timecode::Timecode> timecodeForFrame(std::int32_t frame);
  std::optional<timecode::Timecode> timecodeForPresentedFrame(std::int32_t frame);
  std::optional<timecode::Timecode> timecodeAtMovieTime(qt::TimeValue movieTime);
  // The reel (source) name the timecode track's first description gives; none without a timecode
  // track, a name, or readable user data.
  std::optional<std::string> reelName() const;
  // Movie time before the first picture that the timecode does not count: a video track that
  // shows nothing before its first picture only because composition offsets put it there (a
  // fragment writer's decoder delay, which no edit list skips; ffmpeg's first picture two frames
  // in) starts its timecode with that picture, as the same content with an edit list does. 0 for
  // every other movie.
  qt::TimeValue timecodeStartDelay() const;

  // ---- Timecode strings ----
  std::string getTimecodeStringAtTime(qt::TimeValue movieTime);
  std::string getTimecodeStringForFrameCount(std::int32_t frames);
  std::string getTimecodeStringForTimeDifference(qt::TimeValue difference);
  std::string getDurationAsTimecodeString();
  std::string inventTimecodeStringAtMovieTime(qt::TimeValue movieTime, bool dropFrame);
  std::string inventTimecodeStringForFrameCount(std::int32_t frames, bool dropFrame);

  // ---- Editing and saving ----
  qt::OSErr addDummyTimecodeTrackToMovie();
  // The same track counting from another label (time form), e.g. 01:00:00:00; with drop frames
  // (01:00:00;00) only at 29.97 and 59.94 frames a second, else paramErr.
  qt::OSErr addTimecodeTrackToMovie(const qt::TimeCodeRecord& start, bool dropFrame = false);
  qt::OSErr updateMovieFile();
  qt::OSErr saveToFile(const std::string& path, qt::OSType creator);
  qt::OSErr flattenToFile(const std::string& path, qt::OSType creator);
  // After one of the three writes above failed: the services' words for the call that failed
  // (the path and the system's reason), kept because later calls clear the services' own.
  const std::string& writeProblem() const { return m_writeProblem; }
  std::uint32_t getMovieResourceSize();

  // ---- Image description extensions ----
  void getImageDescriptionExtensionInfo(qt::ImageDescriptionHandle desc);

  // Read-only views of the record, for the operations' callers and tests.
  qt::Movie movie() const { return m_movie; }
  qt::Track videoTrack() const { return m_movieTrack; }
  qt::Media videoMedia() const { return m_movieMedia; }
  qt::Track timecodeTrack() const { return m_tcTrack; }
  qt::Media timecodeMedia() const { return m_tcMedia; }
  qt::Handle imageDescription() const { return m_hDesc.get(); }
  const qt::Rect& origBoxRect() const { return m_origBoxRect; }

 private:
  // The record, in declared order.
  qt::Movie m_movie = nullptr;
  std::uint32_t m_frameCount = 0;
  qt::OwnedHandle m_hDesc;
  qt::OwnedHandle m_hMovieData;
  std::uint32_t m_dataSize = 0;
  qt::OSType m_movieCodecType = 0;
  ns::NSSize m_movieSize{};
  qt::Fixed m_frameRate = 0;
  std::int32_t m_depth = 0;
  qt::Rect m_origBoxRect{};
  std::string m_writeProblem;
  qt::Track m_movieTrack = nullptr;
  qt::Media m_movieMedia = nullptr;
  qt::Track m_tcTrack = nullptr;
  qt::Media m_tcMedia = nullptr;
  bool m_bGotTimecode = false;
  qt::TimeValue m_firstFrameDuration = 0;
  qt::TimeValue m_avgDuration = 0;
  qt::TimeValue m_firstMovieFrameDuration = 0;
  qt::TimeValue m_avgMovieFrameDuration = 0;
  qt::Fixed m_gamma = 0;
  std::uint16_t m_colorSpace = 0;
  bool m_hasColrGamaInfo = false;
  bool m_littleEndianMovieData = false;

  // Helpers of the operations above, each declared beside the concern it serves.
  // Frame timing (frame_times.cpp): the start and duration of frame k's sample, from the sample
  // table; false (time -1) when there is no such frame.
  bool sampleTimeForFrame(std::int32_t frame, qt::TimeValue* time, qt::TimeValue* duration);
  // The display time and duration of the sample shown frame-th; false (time -1) when there is none.
  bool presentedTimeForFrame(std::int32_t frame, qt::TimeValue* time, qt::TimeValue* duration) const;
  // DPX timecode (timecode.cpp): a video media time mapped through the movie to the timecode media,
  // and the timecode media time at a movie time (counted on past the timecode track's end).
  qt::TimeValue timecodeMediaTimeFor(qt::TimeValue videoTime, qt::TimeValue frameDuration);
  qt::TimeValue timecodeMediaTimeAt(qt::TimeValue movieTime);
  // A frame's timecode from the video media time it is looked up at, and its duration.
  std::optional<timecode::Timecode> timecodeForVideoTime(std::int32_t frame, qt::TimeValue videoTime,
                                                         qt::TimeValue frameDuration);
  // The timecode at a time of the timecode media, wrapped at 24 hours; none for -1.
  std::optional<timecode::Timecode> timecodeAtTimecodeTime(qt::TimeValue tcTime);
  // Timecode strings and the added timecode track: the video media's average sample duration as the
  // media walk measures it (first and last sample left out), read from the sample table without
  // touching m_avgDuration; 0 when the media has no samples.
  qt::TimeValue videoMediaAverageSampleDuration() const;
  // The span that average is taken over, exactly: `units` of media time for `samples` samples; false
  // when the media has no samples.
  bool videoMediaMiddleSpan(std::int64_t* units, std::int64_t* samples) const;
  // Timecode strings: the frames in a movie time, by the exact frame duration where the rounded
  // average is its rounding, otherwise by the average (timecode_strings.cpp).
  std::int32_t framesInMovieTime(qt::TimeValue time) const;
  // The timecode services' counted text of a value; "--:--:--:--" when they cannot give it.
  std::string timecodeTrackText(const qt::TimeCodeDef& def, const qt::TimeCodeRecord& rec) const;
};
