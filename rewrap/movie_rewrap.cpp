/*
 * Builds the movie in memory first and copies the frames' bytes last. The video media holds
 * references instead of data: frame i is entered at offset i << 32, and while the movie is
 * flattened the supplier turns such an offset back into a file path, a position and a size. A
 * rewrap checks the length, reads the headers while entering the samples, adds the timecode and
 * sound tracks and then flattens. The check alone runs the same header pass with no movie. A stop
 * asked for by the caller is kept apart from a failure throughout, by an empty problem in the
 * header pass and by a flag in the supplier.
 */
#include "rewrap/movie_rewrap.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <vector>

#include "imagedesc/extension_records.h"
#include "imagedesc/image_description_extensions.h"
#include "platform/foundation/byte_order.h"
#include "platform/quicktime/api/movies.h"
#include "platform/quicktime/api/sample_references.h"
#include "rewrap/header_agreement.h"
#include "rewrap/sound_tracks.h"

namespace rewrap {
namespace {

// 1.0 as a 16.16 fixed-point number: media inserted into a track at this rate plays at its own
// speed.
constexpr qt::Fixed kRate1 = 0x10000;
constexpr qt::OSType kCreator = qt::FOUR_CHAR_CODE("TVOD");
constexpr int kIndexShift = 32;  // a frame's supplied bytes start at its index << 32

// A media time scale of at least 600 units a second (QuickTime's own for video) holding the
// frame duration exactly.
struct Timing {
  qt::TimeScale scale = 0;
  qt::TimeValue frameDuration = 0;
};

// Multiplies both terms by the smallest whole k that brings the scale to 600 or more, so the ratio
// stays exact. 24/1 gives k = 623 / 24 = 25, hence scale 600 and frame duration 25; 30000/1001 is
// large enough already and stays as it is. The rate's num divides here, so it must not be zero.
Timing timingOf(const FrameRate& r) {
  std::int64_t scale = r.num, duration = r.den;
  if (scale < 600) {
    const std::int64_t k = (600 + scale - 1) / scale;
    scale *= k;
    duration *= k;
  }
  return {static_cast<qt::TimeScale>(scale), static_cast<qt::TimeValue>(duration)};
}

// Frame index (the files present, in order) <-> file number, over the sequence's runs.
class FrameNumbers {
 public:
  // Records the index at which each run starts. Runs of 3 files from number 10 and 2 files from
  // number 20 give starts 0 and 3. The files are held by reference and must outlive this object.
  explicit FrameNumbers(const SequenceFiles& files) : files_(files) {
    std::uint64_t at = 0;
    for (const NumberRun& r : files.runs) {
      starts_.push_back(at);
      at += r.count;
    }
  }
  std::uint64_t numberOf(std::uint64_t index) const {
    // The last start not above the index belongs to the run that holds it. With starts 0 and 3,
    // index 4 lands in the second run at distance 1, so numbers from 20 give 21. Stepping back by
    // one needs at least one run, and an index past the last file is not noticed here: the
    // supplier checks the range before it calls.
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), index) - 1;
    const std::size_t run = static_cast<std::size_t>(it - starts_.begin());
    return files_.runs[run].first + (index - *it);
  }

 private:
  const SequenceFiles& files_;
  std::vector<std::uint64_t> starts_;
};

// The record is taken by value because toStored swaps its fields in place. Extensions are stored
// big-endian, so a big-endian host skips the swap.
template <typename Record>
qt::OSErr addExtension(qt::Handle desc, qt::OSType type, Record record, void (*toStored)(Record*)) {
  if constexpr (std::endian::native == std::endian::little) toStored(&record);
  return AddImageDescExtension(desc, type, sizeof record, &record);
}

// Gives an empty handle on any failure, be it memory or an extension that could not be added; the
// caller then asks the movie services for the reason.
qt::OwnedHandle videoDescription(const RewrapPlan& p) {
  qt::ImageDescription d{};
  d.idSize = sizeof d;
  d.cType = p.codec.codec;
  d.spatialQuality = 0x200;  // normal quality: the samples are what they are
  d.width = static_cast<std::int16_t>(p.width);
  d.height = static_cast<std::int16_t>(p.height);
  // 72 dots per inch in 16.16 fixed point.
  d.hRes = d.vRes = 72 << 16;
  d.frameCount = 1;
  // A Pascal string: the length byte, then the codec's four characters taken from the high byte
  // down by shifts of 24, 16, 8 and 0.
  d.name[0] = 4;
  for (int i = 0; i < 4; ++i) d.name[1 + i] = static_cast<std::uint8_t>(p.codec.codec >> (24 - 8 * i));
  d.depth = p.codec.depth;
  d.clutID = -1;
  qt::OwnedHandle desc = qt::NewHandleFromBytes(&d, sizeof d);
  if (!desc) return desc;
  qt::OSErr e = qt::noErr;
  // R10k always says its word order, as other writers of it do; others only when it is not theirs.
  const bool r10k = p.codec.codec == qt::FOUR_CHAR_CODE("R10k") || p.codec.codec == qt::FOUR_CHAR_CODE("r10k");
  if (r10k || p.codec.littleEndianWords)
    e = addExtension(desc.get(), kDPXEndianImageDescriptionExtensionType,
                     DPXEndianImageDescriptionExtension{p.codec.littleEndianWords ? 0u : 1u}, EndianSwapDpxE);
  // Every extension from here on is tried only while the ones before it succeeded, so e keeps the
  // first error and the incomplete description is released below.
  if (e == qt::noErr && p.colour)
    e = addExtension(desc.get(), kColorInfoImageDescriptionExtensionType,
                     NCLCColorInfoImageDescriptionExtension{kNclcColorParameterType, p.colour->primaries,
                                                            p.colour->transfer, p.colour->matrix},
                     EndianSwapNCLC);
  if (e == qt::noErr && p.fields)
    e = addExtension(desc.get(), kFieldInfoImageDescriptionExtensionType,
                     FieldInfoImageDescriptionExtension{p.fields->count, p.fields->order}, EndianSwapFIEL);
  if (e == qt::noErr && p.aspect)
    e = addExtension(desc.get(), kPixelAspectRatioImageDescriptionExtensionType,
                     PixelAspectRatioImageDescriptionExtension{p.aspect->h, p.aspect->v}, EndianSwapPASP);
  if (e != qt::noErr) desc.reset();
  return desc;
}

// A disabled timecode track spanning the video from the plan's start, referenced by the video.
qt::OSErr addTimecodeTrack(qt::Movie movie, qt::Track video, const RewrapPlan& p, const Timing& t,
                           qt::TimeValue duration) {
  // The next two calls run only if the one before gave something, so a null handler stands for a
  // failure of any of the three. The width is 16.16 fixed point; the plan's limit of 32767 pixels
  // is the largest whole number that fits it. The plan's start must be set before this is called.
  const qt::Track track = qt::NewMovieTrack(movie, static_cast<qt::Fixed>(p.width << 16), 20 << 16, 0);
  const qt::Media media = track ? qt::NewTrackMedia(track, qt::TimeCodeMediaType, t.scale, nullptr, 0) : nullptr;
  const qt::MediaHandler handler = media ? qt::GetMediaHandler(media) : nullptr;
  if (handler == nullptr) return qt::GetMoviesError() != qt::noErr ? qt::GetMoviesError() : qt::invalidMedia;
  qt::SetTrackEnabled(track, false);
  // A value of 0 under the mask of the show flag clears that flag, so the handler does not draw
  // the timecode.
  qt::TCSetTimeCodeFlags(handler, 0, qt::tcdfShowTimeCode);

  qt::TimeCodeDescription tcd{};
  tcd.descSize = sizeof tcd;
  tcd.dataFormat = qt::TimeCodeMediaType;
  // Labels wrap at 24 hours. The time scale and frame duration are the video's own, so one
  // timecode frame lasts exactly one video frame; at 24 frames a second that is 25 units of 600,
  // with 24 labels to the second.
  tcd.timeCodeDef.flags = qt::tc24HourMax | (p.start->dropFrame ? qt::tcDropFrame : 0);
  tcd.timeCodeDef.fTimeScale = t.scale;
  tcd.timeCodeDef.frameDuration = t.frameDuration;
  tcd.timeCodeDef.numFrames = static_cast<std::uint8_t>(p.rate.labels());
  qt::TimeCodeRecord start{};
  start.t = {static_cast<std::uint8_t>(p.start->hours), static_cast<std::uint8_t>(p.start->minutes),
             static_cast<std::uint8_t>(p.start->seconds), static_cast<std::uint8_t>(p.start->frames)};
  // The media stores a frame count instead of a label. 01:00:00:00 at 24 labels a second is frame
  // 86400, stored as the big-endian bytes 00 01 51 80.
  long frame = 0;
  if (qt::OSErr e = qt::TCTimeCodeToFrameNumber(handler, &tcd.timeCodeDef, &start, &frame); e != qt::noErr) return e;
  std::uint8_t sample[4];
  ns::StoreBE32(sample, static_cast<std::uint32_t>(frame));
  qt::OwnedHandle desc = qt::NewHandleFromBytes(&tcd, sizeof tcd);
  qt::OwnedHandle data = qt::NewHandleFromBytes(sample, sizeof sample);
  if (!desc || !data) return qt::memFullErr;
  // The reel the files were shot on, where ffprobe (reel_name) and conform tools read it.
  if (!p.reel.empty()) {
    if (qt::OSErr e = qt::TCSetSourceName(desc.get(), p.reel); e != qt::noErr) return e;
  }
  if (qt::OSErr e = qt::BeginMediaEdits(media); e != qt::noErr) return e;
  // One sample lasts the whole movie: it holds the first frame's number, and later labels are
  // counted on from it by the frame duration. This works across gaps because the frame before a
  // gap is held for the missing ones.
  if (qt::OSErr e = qt::AddMediaSample(media, data.get(), 0, sizeof sample, duration, desc.get(), 1, 0, nullptr);
      e != qt::noErr)
    return e;
  if (qt::OSErr e = qt::EndMediaEdits(media); e != qt::noErr) return e;
  if (qt::OSErr e = qt::InsertMediaIntoTrack(track, 0, 0, duration, kRate1); e != qt::noErr) return e;
  // The reference runs from the video track to the timecode track, which is how a reader finds the
  // timecode that belongs to the video.
  return qt::AddTrackReference(video, track, qt::TimeCodeTrackReferenceType, nullptr);
}

// Each frame's image data, from its own file, in the order the movie asks for them.
class SequenceSupplier : public qt::SampleDataSupplier {
 public:
  // Apart from the total, everything is kept by reference, so the plan, the numbering, the
  // callback and the sound inputs must live until flattening has ended.
  SequenceSupplier(const RewrapPlan& plan, const FrameNumbers& numbers, const KeepGoing& keepGoing, std::uint64_t total,
                   const std::vector<SoundInput>& sound)
      : plan_(plan), numbers_(numbers), keepGoing_(keepGoing), total_(total), sound_(sound) {}

  // Undoes the offset scheme: given a position in the supplied data, names the file and the place
  // in it where those bytes lie. An offset that belongs to no frame or sound input is refused with
  // paramErr.
  qt::OSErr locateSuppliedData(std::uint64_t offset, std::uint64_t wanted, qt::SuppliedDataPlace* place) override {
    if (offset >= kSoundOffsets) {
      // A WAV file's samples, from its data chunk.
      const std::uint64_t k = (offset - kSoundOffsets) >> kSoundInputShift;
      const std::uint64_t at = offset - SoundOffsetBase(k);
      if (k >= sound_.size() || at >= sound_[k].wav.dataBytes) return qt::paramErr;
      // By the time sound is asked for there is no frame index to report, so progress is given as
      // complete, while the caller can still stop the copy.
      if (keepGoing_ && !keepGoing_(total_, total_)) {
        stopped = true;
        return qt::userCanceledErr;
      }
      place->path = sound_[k].path;
      place->offset = sound_[k].wav.dataOffset + at;
      // Cut at the end of the data chunk, so that chunks after it are not taken for samples: with
      // 1000 data bytes, position 900 and 4096 wanted, the size is 100.
      place->size = std::min(wanted, sound_[k].wav.dataBytes - at);
      return qt::noErr;
    }
    // The high bits are the frame index and the low 32 bits the position in its image data. Offset
    // (5 << 32) + 100 is byte 100 of the sixth file's image, so one frame's data must stay below 4
    // GiB or it would run into the next index.
    const std::uint64_t index = offset >> kIndexShift;
    if (index >= total_) return qt::paramErr;
    if (keepGoing_ && !keepGoing_(index, total_)) {
      stopped = true;
      return qt::userCanceledErr;
    }
    place->path = plan_.files.pathOf(numbers_.numberOf(index));
    // The first file's data offset serves for every file because the header pass refuses a file
    // whose offset differs.
    place->offset = plan_.first.payloadOffset + (offset & ((std::uint64_t{1} << kIndexShift) - 1));
    place->size = wanted;
    return qt::noErr;
  }
  // Set when the callback asked to stop, so that the caller can tell this from a read or write
  // error.
  bool stopped = false;

 private:
  const RewrapPlan& plan_;
  const FrameNumbers& numbers_;
  const KeepGoing& keepGoing_;
  std::uint64_t total_;
  const std::vector<SoundInput>& sound_;
};

// The services' own words for what failed (the path and the system's reason); the bare status only
// when they have none.
std::string servicesError(const std::string& what, qt::OSErr e) {
  const std::string& text = qt::GetMoviesErrorText();
  return what + ": " + (text.empty() ? "status " + std::to_string(e) : text);
}

}  // namespace

// Frames and bytes are added up as each header is accepted, so after a stop or a failure the
// result still holds the tally up to that point.
RewrapResult CheckSequence(const RewrapPlan& plan, const KeepGoing& keepGoing) {
  RewrapResult result;
  const std::uint64_t total = plan.files.fileCount();
  const bool allRead = ForEachFrame(
      plan,
      [&](std::uint64_t index, std::uint64_t, std::uint64_t, const dpx::HeaderReading& reading) {
        if (keepGoing && !keepGoing(index, total)) return false;
        result.imageBytes += reading.payloadSize;
        ++result.frames;
        return true;
      },
      &result.problem);
  // A header pass that ended early without naming a problem was stopped by the callback.
  result.status = allRead ? RewrapStatus::ok : result.problem.empty() ? RewrapStatus::stopped : RewrapStatus::failed;
  return result;
}

RewrapResult RewrapSequence(const RewrapPlan& plan, const std::string& moviePath, const KeepGoing& keepGoing) {
  RewrapResult result;
  auto failed = [&](std::string problem) {
    result.status = RewrapStatus::failed;
    result.problem = std::move(problem);
    return result;
  };
  auto stopped = [&] {
    result.status = RewrapStatus::stopped;
    result.problem = "stopped";
    return result;
  };
  const std::uint64_t total = plan.files.fileCount();
  const Timing timing = timingOf(plan.rate);
  // Counts the missing numbers too, since a gap takes up time: files 1 to 3 and 6 to 7 are 5 files
  // with a span of 7.
  const std::uint64_t span = plan.files.lastNumber() - plan.files.firstNumber() + 1;
  if (total == 0) return failed("no frames");
  // Fewer than 2^30 frames keep index << 32 below 2^62, inside a signed 64-bit offset. The
  // division tests the span without overflowing: with a 32-bit time value and a frame duration of
  // 25, the longest movie is 85899345 frames.
  if (total >= (std::uint64_t{1} << 30) ||
      span > static_cast<std::uint64_t>(std::numeric_limits<qt::TimeValue>::max() / timing.frameDuration))
    return failed(std::to_string(span) + " frames at " + plan.rate.text() + " a second are too long for one movie");
  // Equals the sum of the sample durations entered below. In the example of 5 files over a span of
  // 7, the samples last 1, 1, 3, 1 and 1 frames.
  const auto duration = static_cast<qt::TimeValue>(span * static_cast<std::uint64_t>(timing.frameDuration));
  if (!plan.soundFiles.empty() && total >= kMaxFramesWithSound)
    return failed(std::to_string(total) + " frames are too many for a movie with sound");

  qt::OwnedMovie movie = qt::NewMovie(0);
  if (!movie) return failed("no memory for a movie");
  qt::SetMovieTimeScale(movie.get(), timing.scale);
  // Pixel shape changes the track's width and leaves the stored frame and its height alone: 1440
  // pixels with a 4:3 aspect are shown 1920 wide. The result is held to 32767, the most a 16.16
  // number can carry in whole pixels.
  const double displayWidth =
      plan.aspect ? static_cast<double>(plan.width) * plan.aspect->h / plan.aspect->v : static_cast<double>(plan.width);
  const qt::Track video = qt::NewMovieTrack(movie.get(), qt::X2Fix(std::min(displayWidth, 32767.0)),
                                            static_cast<qt::Fixed>(plan.height << 16), 0);
  // The supplied-data handler lets samples be entered by offset and size alone; the bytes are
  // asked of the supplier during flattening.
  const qt::Media media =
      video ? qt::NewTrackMedia(video, qt::VideoMediaType, timing.scale, nullptr, qt::SuppliedDataHandlerSubType)
            : nullptr;
  if (media == nullptr) return failed(servicesError("no video track", qt::GetMoviesError()));
  const qt::OwnedHandle desc = videoDescription(plan);
  if (!desc) return failed(servicesError("no video sample description", qt::GetMoviesError()));

  // Every header first: a sequence that cannot become one movie is refused before a byte is
  // written.
  if (qt::OSErr e = qt::BeginMediaEdits(media); e != qt::noErr) return failed(servicesError("video edits", e));
  std::string problem;
  const bool allRead = ForEachFrame(
      plan,
      [&](std::uint64_t index, std::uint64_t number, std::uint64_t lasts, const dpx::HeaderReading& reading) {
        if (keepGoing && !keepGoing(index, total)) return false;
        // A frame before an allowed gap is held over the missing ones, so that every later frame
        // keeps its time and timecode.
        const qt::OSErr e = qt::AddMediaSampleReference(
            media, static_cast<long>(index << kIndexShift), static_cast<unsigned long>(reading.payloadSize),
            static_cast<qt::TimeValue>(lasts * static_cast<std::uint64_t>(timing.frameDuration)), desc.get(), 1, 0,
            nullptr);
        // The path is put in front of the services' reason here, while the file's number is at
        // hand; a filled problem also marks this as a failure and not a stop.
        if (e != qt::noErr) {
          problem = servicesError(plan.files.pathOf(number), e);
          return false;
        }
        result.imageBytes += reading.payloadSize;
        return true;
      },
      &problem);
  if (!allRead) return problem.empty() ? stopped() : failed(problem);
  if (qt::OSErr e = qt::EndMediaEdits(media); e != qt::noErr) return failed(servicesError("video edits", e));
  // Samples become visible in the movie only once the edited media is inserted into the track, so
  // this follows the end of the edits and takes the media from 0 over its full duration.
  if (qt::OSErr e = qt::InsertMediaIntoTrack(video, 0, 0, duration, kRate1); e != qt::noErr)
    return failed(servicesError("video track", e));
  if (plan.start) {
    if (qt::OSErr e = addTimecodeTrack(movie.get(), video, plan, timing, duration); e != qt::noErr)
      return failed(servicesError("timecode track", e));
  }

  // Declared here because both the sound tracks and the supplier use these inputs: a track's
  // sample offsets are resolved against this same vector, in the same order, during flattening.
  std::vector<SoundInput> sound;
  if (!ReadSoundInputs(plan.soundFiles, &sound, &problem)) return failed(problem);
  if (qt::OSErr e = AddSoundTracks(movie.get(), plan, timing.scale, timing.frameDuration, sound, &problem);
      e != qt::noErr)
    return failed(servicesError(problem, e));

  qt::OwnedHandle ref;
  qt::OSType refType = 0;
  if (qt::OSErr e =
          qt::QTNewDataReferenceFromFullPathCFString(moviePath, qt::kQTNativeDefaultPathStyle, 0, &ref, &refType);
      e != qt::noErr)
    return failed(servicesError(moviePath, e));
  const FrameNumbers numbers(plan.files);
  SequenceSupplier supplier(plan, numbers, keepGoing, total, sound);
  // This call does the copying: it writes the movie's description ahead of the data, then fetches
  // the bytes through the supplier. A file already at the path is replaced.
  const qt::OSErr e = qt::FlattenMovieWithSuppliedData(
      movie.get(), supplier, qt::flattenAddMovieToDataFork | qt::flattenForceMovieResourceBeforeMovieData, ref.get(),
      refType, kCreator, qt::createMovieFileDeleteCurFile);
  // Tested before the error code, because a stop also makes the supplier return an error and would
  // otherwise be reported as a failed write.
  if (supplier.stopped) return stopped();
  if (e != qt::noErr) return failed(servicesError("could not write the movie", e));
  result.status = RewrapStatus::ok;
  result.frames = total;
  return result;
}

}  // namespace rewrap
