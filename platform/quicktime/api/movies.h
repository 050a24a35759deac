// The C-style operations of the movie services: what the movie source and the image description
// functions call. Thin over the movie model; every call sets GetMoviesError() (noErr on success),
// and none throws. Indexes are 1-based, as the platform counts them; times are in the movie's or the
// media's time scale as each call says.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mov2dpx/platform/quicktime/core/sample_descriptions.h"
#include "mov2dpx/platform/quicktime/core/status_codes.h"
#include "mov2dpx/platform/quicktime/core/types.h"

namespace qt {

// ---- Errors --------------------------------------------------------------------------------------
OSErr GetMoviesError();                 // status of the last call on this thread
const std::string& GetMoviesErrorText();  // what went wrong, where (e.g. "stsz: count 900 exceeds atom"); "" after success

// ---- Opening and disposing -----------------------------------------------------------------------
// Opens a movie file (moov before or after mdat, 32/64-bit atoms, external data references resolved
// relative to the file). The movie holds the file open for reading its samples.
OSErr NewMovieFromFilePath(const std::string& path, OwnedMovie* outMovie);
OwnedMovie NewMovie(long flags);        // an empty movie in memory (time scale 600)
void DisposeMovie(OwnedMovie movie);

// ---- Movie facts ---------------------------------------------------------------------------------
TimeScale GetMovieTimeScale(Movie m);
// The movie's time scale; the edits of its tracks are converted, each rounded up.
void SetMovieTimeScale(Movie m, TimeScale timeScale);
TimeValue GetMovieDuration(Movie m);
// The same in 64 bits: the 32-bit call caps a longer movie at 2147483647.
TimeValue64 GetMovieDuration64(Movie m);
// The movie header's creation time: seconds since 1904-01-01 00:00 UTC; 0 when it says none.
std::uint64_t GetMovieCreationTime(Movie m);
void GetMovieBox(Movie m, Rect* box);
void SetMovieBox(Movie m, const Rect* box);
void MoviesTask(Movie m, long maxMilliSecToUse);

// ---- Tracks --------------------------------------------------------------------------------------
long GetMovieTrackCount(Movie m);
Track GetMovieIndTrack(Movie m, long index);
// The index-th track whose media type (flags & movieTrackMediaType) is trackType; with
// movieTrackEnabledOnly only enabled tracks count. Null when there is none.
Track GetMovieIndTrackType(Movie m, long index, OSType trackType, long flags);
Movie GetTrackMovie(Track t);
Media GetTrackMedia(Track t);
void SetTrackEnabled(Track t, bool enabled);
bool GetTrackEnabled(Track t);
long GetTrackID(Track t);
TimeValue GetTrackDuration(Track t);    // movie time scale
TimeValue64 GetTrackDuration64(Track t);
// The references of a track of one type (tref): count, and the index-th referenced track.
long GetTrackReferenceCount(Track t, OSType refType);
Track GetTrackReference(Track t, OSType refType, long index);

// ---- Media ---------------------------------------------------------------------------------------
// Media type (vide, soun, tmcd, ...); the handler's name and manufacturer when asked (may be null).
void GetMediaHandlerDescription(Media m, OSType* mediaType, std::string* creatorName, OSType* creatorManufacturer);
MediaHandler GetMediaHandler(Media m);
long GetMediaSampleCount(Media m);
TimeValue GetMediaDuration(Media m);
// In 64 bits; and when the last sample shown ends (with composition offsets it can be later).
TimeValue64 GetMediaDuration64(Media m);
TimeValue64 GetMediaDisplayEndTime(Media m);
TimeScale GetMediaTimeScale(Media m);
long GetMediaSampleDescriptionCount(Media m);
// Copies sample description `index` into descH (resized), in the in-memory layout of
// sample_descriptions.h. On failure descH is left empty and GetMoviesError() tells why.
void GetMediaSampleDescription(Media m, long index, SampleDescriptionHandle descH);

// ---- Time ----------------------------------------------------------------------------------------
// The next (rate > 0) or previous (rate < 0) interesting time from `time`, in movie time, over the
// enabled tracks whose media type is one of whichMediaTypes (all when numMediaTypes is 0), through
// their edit lists. With nextTimeEdgeOK a sample starting at `time` counts. interestingTime is -1
// when there is none; interestingDuration (may be null) is the sample's duration in movie time.
void GetMovieNextInterestingTime(Movie m, short interestingTimeFlags, short numMediaTypes,
                                 const OSType* whichMediaTypes, TimeValue time, Fixed rate,
                                 TimeValue* interestingTime, TimeValue* interestingDuration);
// The same within one media, in media time.
void GetMediaNextInterestingTime(Media m, short interestingTimeFlags, TimeValue time, Fixed rate,
                                 TimeValue* interestingTime, TimeValue* interestingDuration);
// The same within one track, in movie time, whether the track is enabled or not.
void GetTrackNextInterestingTime(Track t, short interestingTimeFlags, TimeValue time, Fixed rate,
                                 TimeValue* interestingTime, TimeValue* interestingDuration);
// The edits in force: the stored list, or one edit showing the whole media from time 0 at rate 1.
struct TrackEdit {
  std::int64_t trackStart = 0;  // movie time
  std::int64_t duration = 0;    // movie time
  std::int64_t mediaTime = -1;  // media time; -1 for an empty edit
  Fixed rate = 0x10000;
};
OSErr GetTrackEdits(Track t, std::vector<TrackEdit>* out);
// Movie time -> the track's media time through its edits; -1 in an empty edit or outside the track.
TimeValue TrackTimeToMediaTime(TimeValue value, Track t);
// Media time -> the first movie time at which the track presents it; -1 when no edit shows it.
TimeValue MediaTimeToTrackTime(TimeValue mediaTime, Track t);
// Direct sample table lookups, constant or logarithmic time, no walk.
// logicalSampleNum is 1-based; sampleTime -1 when out of range.
void SampleNumToMediaTime(Media m, long logicalSampleNum, TimeValue* sampleTime, TimeValue* sampleDuration);
// The sample covering `time` (a zero-duration sample counts at its own time); sampleNum 0 when none.
void MediaTimeToSampleNum(Media m, TimeValue time, long* sampleNum, TimeValue* sampleTime,
                          TimeValue* sampleDuration);
// Display times (decode time plus composition offset; the decode time for media without offsets),
// which edit lists and movie time speak of. The sample shown at `displayTime`, with its display
// time and duration (until the next sample in display order is shown); sampleNum 0 when none.
void MediaDisplayTimeToSampleNum(Media m, TimeValue displayTime, long* sampleNum, TimeValue* sampleDisplayTime,
                                 TimeValue* sampleDisplayDuration);
// The display time of sample logicalSampleNum (1-based, decode order) and its own duration;
// displayTime -1 when there is no such sample.
void SampleNumToMediaDisplayTime(Media m, long logicalSampleNum, TimeValue* displayTime, TimeValue* sampleDuration);
// The sample shown displayIndex-th (1-based) when the media's samples are put in display order
// (ties in decode order), the order a decoder gives reordered pictures in; sampleNum 0 when none.
void MediaDisplayIndexToSampleNum(Media m, long displayIndex, long* sampleNum, TimeValue* sampleDisplayTime,
                                  TimeValue* sampleDisplayDuration);

// ---- Samples -------------------------------------------------------------------------------------
// The whole sample covering media time `time`: its bytes read into dataOut with one read (dataOut is
// resized; maxSizeToGrow 0 means no limit), its size, start time, duration, description (copied into
// sampleDescriptionH when not null), description index, count (1) and flags. Out-parameters may be
// null. Reads stay inside the data file; a sample past its end is an error.
OSErr GetMediaSample(Media m, Handle dataOut, long maxSizeToGrow, long* size, TimeValue time,
                     TimeValue* sampleTime, TimeValue* durationPerSample,
                     SampleDescriptionHandle sampleDescriptionH, long* sampleDescriptionIndex,
                     long maxNumberOfSamples, long* numberOfSamples, short* sampleFlags);
// The same for the sample with logical number logicalSampleNum (1-based) instead of the one covering
// a time: a sample lasting 0 covers no time of its own, but it has a number. invalidSampleNum when
// there is no such sample.
OSErr GetMediaSampleByNumber(Media m, long logicalSampleNum, Handle dataOut, long maxSizeToGrow, long* size,
                             TimeValue* sampleTime, TimeValue* durationPerSample,
                             SampleDescriptionHandle sampleDescriptionH, long* sampleDescriptionIndex,
                             short* sampleFlags);

// Where the bytes of sample logicalSampleNum (1-based) are, so that a caller can copy them without
// holding them all in memory: an open descriptor of the data file and the offset there, or, for a
// sample added and not stored yet, the bytes themselves. Checked as GetMediaSample checks them (the
// whole sample lies inside its file); nothing is read. The descriptor and the bytes belong to the
// movie and stay valid until it is edited, stored or disposed of.
struct MediaSampleLocation {
  int fd = -1;                           // the data file, or
  const std::uint8_t* memory = nullptr;  // the bytes in memory
  std::uint64_t offset = 0;              // in the data file
  std::uint64_t size = 0;
};
OSErr GetMediaSampleLocation(Media m, long logicalSampleNum, MediaSampleLocation* out);
// The same for the run of samples from logicalSampleNum to the end of its chunk, at most maxSamples
// of them, which lie one after the other: sound is stored so, as millions of one-frame samples.
// bytesPerSample, when not 0, is the size of each sample (a sound description's bytes per frame,
// which some writers' sample sizes do not tell); 0 takes the sample table's sizes. A run must be
// under 4 GiB. samplesInRun receives the run's length.
OSErr GetMediaSampleRunLocation(Media m, long logicalSampleNum, std::uint64_t bytesPerSample, std::uint64_t maxSamples,
                                MediaSampleLocation* out, std::uint64_t* samplesInRun);

// ---- Media handler queries (MPEG rate) -----------------------------------------------------------
// 'mpeg' characteristic: yes for MPEG media.
OSErr MediaHasCharacteristic(MediaHandler mh, OSType characteristic, bool* hasIt);
// 'orat': the media's frame rate as a 4-byte Fixed (sample count x time scale / duration).
OSErr MediaGetPublicInfo(MediaHandler mh, OSType infoSelector, void* infoDataPtr, Size* ioDataSize);

// ---- Timecode media handler ----------------------------------------------------------------------
// The timecode at a time of the timecode media: its frame number, the definition in force and the
// value (time form). srcRef is not supported and must be null.
OSErr TCGetTimeCodeAtTime(MediaHandler mh, TimeValue mediaTime, long* frameNum, TimeCodeDef* tcdef,
                          TimeCodeRecord* tcrec, void* srcRef);
OSErr TCFrameNumberToTimeCode(MediaHandler mh, long frameNumber, const TimeCodeDef* tcdef, TimeCodeRecord* tcrec);
OSErr TCTimeCodeToFrameNumber(MediaHandler mh, const TimeCodeDef* tcdef, const TimeCodeRecord* tcrec, long* frameNumber);
// Counted text into a 32-byte buffer: length byte, then "HH:MM:SS:FF" (';' before the frames when
// drop-frame, a leading '-' for a negative value).
OSErr TCTimeCodeToString(MediaHandler mh, const TimeCodeDef* tcdef, const TimeCodeRecord* tcrec, unsigned char* tcStr);
OSErr TCSetTimeCodeFlags(MediaHandler mh, long flags, long flagsMask);
OSErr TCGetTimeCodeFlags(MediaHandler mh, long* flags);
// The source (reel) name of a timecode description in the in-memory layout: the text of the 'name'
// item of its user data; empty when it names none. invalidSampleDescription for user data whose
// items do not fit the description.
OSErr TCGetSourceName(Handle timeCodeDescription, std::string* name);
// Replaces the description's 'name' item (an empty name removes it); the handle is resized.
OSErr TCSetSourceName(Handle timeCodeDescription, const std::string& name);

// ---- Image description extensions ----------------------------------------------------------------
// On a description in the in-memory layout. Extensions are the atoms after the fixed part (and after
// an inline colour table); their data stays big-endian.
OSErr CountImageDescriptionExtensionType(ImageDescriptionHandle desc, OSType idType, long* count);
// A copy of the index-th (from 1) extension of the type, without its atom header, in a new handle.
OSErr GetImageDescriptionExtension(ImageDescriptionHandle desc, OwnedHandle* extension, OSType idType, long index);
OSErr AddImageDescriptionExtension(ImageDescriptionHandle desc, Handle extension, OSType idType);
// Removes the index-th (from 1) extension of the type; later ones move down. No such extension:
// codecExtensionNotFoundErr.
OSErr RemoveImageDescriptionExtension(ImageDescriptionHandle desc, OSType idType, long index);

// ---- Sound descriptions -------------------------------------------------------------------------
// The facts of a sound description of any version, in the in-memory layout.
struct SoundDescriptionInfo {
  OSType format = 0;  // the description's data format (lpcm, twos, in24, mp4a, ...)
  int version = 0;
  std::uint32_t channels = 0;
  double sampleRate = 0;              // frames a second
  std::uint32_t bitsPerChannel = 0;   // version 0 and 1: sampleSize; version 2: constBitsPerChannel
  std::uint32_t formatFlags = 0;      // version 2: formatSpecificFlags (lpcm's kLinearPCMFormatFlag...)
  std::uint32_t framesPerPacket = 0;  // version 1: samplesPerPacket; version 2: constLPCMFramesPerAudioPacket
  std::uint32_t bytesPerPacket = 0;   // version 1: bytesPerFrame; version 2: constBytesPerAudioPacket; 0 unknown
  OSType originalFormat = 0;          // a 'frma' atom's format, 0 without one
  std::optional<bool> littleEndian;   // an 'enda' atom's flag, none without one
  // A 'chan' atom's payload after its version and flags (the layout tag, the bitmap, the channel
  // descriptions, big-endian), empty without one.
  std::vector<std::uint8_t> channelLayout;
  // An 'esds' atom's payload after its version and flags (the MPEG-4 ES descriptor of mp4a),
  // directly or inside 'wave'; empty without one.
  std::vector<std::uint8_t> esds;
  // An 'alac' atom whole, its header included (size, type, version and flags, then the Apple
  // Lossless decoder's 24-byte configuration), directly or inside 'wave'; empty without one.
  std::vector<std::uint8_t> alac;
};
// paramErr for a description too short for its version's fixed part. Returns its status and
// leaves GetMoviesError() alone.
OSErr GetSoundDescriptionInfo(SoundDescriptionHandle desc, SoundDescriptionInfo* out);
// A description of uncompressed sound from info's format, channels, rate and bits per channel:
// version 0 (info.version 0), or version 1 with a 'wave' atom holding 'frma' and, when
// info.littleEndian is set, 'enda'; a 'chan' atom when info.channelLayout is not empty.
OSErr NewSoundDescription(const SoundDescriptionInfo& info, OwnedHandle* out);

// ---- Editing -------------------------------------------------------------------------------------
Track NewMovieTrack(Movie m, Fixed width, Fixed height, short trackVolume);
// dataRef null: the media has no data reference of its own (its samples go where the movie is stored).
// A data reference given is kept as the media's first dref entry; samples added later are still
// stored where the movie is stored (see AddMediaSample).
Media NewTrackMedia(Track t, OSType mediaType, TimeScale timeScale, Handle dataRef, OSType dataRefType);
OSErr BeginMediaEdits(Media m);
OSErr EndMediaEdits(Media m);
// Adds numberOfSamples samples from dataIn + inOffset, `size` bytes in all (size / numberOfSamples
// each, which must divide evenly), each lasting durationPerSample, described by sampleDescriptionH
// (in-memory layout; a new description is added unless it equals the last one). The bytes are kept
// in memory until the movie is stored, and then written into the file it is stored in; so the
// description is stored naming that file: a data reference index of 0 ("none of its own") or one
// naming another file becomes the index of the media's self-reference (1 for a new media).
// sampleTime (may be null) receives the first sample's media time. Needs BeginMediaEdits.
OSErr AddMediaSample(Media m, Handle dataIn, long inOffset, unsigned long size, TimeValue durationPerSample,
                     SampleDescriptionHandle sampleDescriptionH, long numberOfSamples, short sampleFlags,
                     TimeValue* sampleTime);
OSErr InsertMediaIntoTrack(Track t, TimeValue trackStart, TimeValue mediaTime, TimeValue mediaDuration, Fixed mediaRate);
OSErr AddTrackReference(Track theTrack, Track refTrack, OSType refType, long* addedIndex);

// ---- Storage -------------------------------------------------------------------------------------
// A data reference for a full path: a `url ` reference, the handle holding the file's URL, NUL-ended.
// Native style is POSIX here (kQTNativeDefaultPathStyle or kQTPOSIXPathStyle; others are refused);
// a relative path is taken from the current folder. The file need not exist.
OSErr QTNewDataReferenceFromFullPathCFString(const std::string& filePath, long pathStyle, std::uint32_t flags,
                                             OwnedHandle* outDataRef, OSType* outDataRefType);
// The file a movie was opened from (a new movie: the file it was first stored in); null reference
// when it has none.
OSErr GetMovieDefaultDataRef(Movie m, OwnedHandle* outDataRef, OSType* outDataRefType);
// The file path a data reference names; "" when it names none.
std::string DataReferencePath(Handle dataRef, OSType dataRefType);

OSErr CreateMovieStorage(Handle dataRef, OSType dataRefType, OSType creator, ScriptCode scriptTag,
                         long createMovieFileFlags, DataHandler* outDataHandler, OwnedMovie* newMovie);
OSErr OpenMovieStorage(Handle dataRef, OSType dataRefType, long flags, DataHandler* outDataHandler);
// Writes the movie's description into new storage (CreateMovieStorage); its samples stay in the files
// they are in, reached through data references, and samples added in memory are written before it
// as an mdat. Once the storage is closed the movie reads those samples from the new file, so the
// movie must outlive the data handler. Refused when the new file would replace a file the samples
// are in.
OSErr AddMovieToStorage(Movie m, DataHandler& dh);
// Writes the movie back into its own file without moving or losing any media data: samples added in
// memory appended as an mdat, the new movie atom in the old one's place when it fits (the rest a
// free atom), otherwise appended and the old one made a free atom.
OSErr UpdateMovieInStorage(Movie m, DataHandler& dh);
// Finishes the storage and frees the data handler. New storage appears whole under its name (its
// creator recorded as the extended attribute user.mov2dpx.creator where the file system has them);
// new storage without a movie added leaves no file, and a file already at the name as it was. A data
// handler freed without this call leaves no file either.
OSErr CloseMovieStorage(DataHandler dh);
// A self-contained copy of the movie with all its samples; the new movie opened from it, or null
// (GetMoviesError tells why).
OwnedMovie FlattenMovieDataToDataRef(Movie m, long movieFlattenFlags, Handle dataRef, OSType dataRefType,
                                     OSType creator, ScriptCode scriptTag, long createMovieFileFlags);
// The bytes of the movie atom (moov) into h.
OSErr PutMovieIntoHandle(Movie m, Handle h);

}  // namespace qt
