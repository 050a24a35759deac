// Verify: whether a folder of DPX files still holds a movie's frames as this program wrote them.
// The movie is read again and, frame by frame of the same plan the conversion used (names, numbers,
// range, subfolder), each file is checked: that it is there, that the bytes after its header are
// the movie's sample unchanged, that its header is the one written for that frame (everything but
// its creation time), and, with a checksum manifest, that the file's sum is its line's. Files named
// as the sequence's that no frame of the movie has are faults too. Each fault is told as it is
// found; nothing is changed.
//
// Every file is untrusted: its size is measured before anything is compared, it is read in bounded
// pieces, and a file that is not a regular file is never opened for reading.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "mov2dpx/codec/frame_decoder.h"
#include "mov2dpx/platform/digest/hasher.h"
#include "mov2dpx/translator/frame_plan.h"
#include "mov2dpx/translator/header_text.h"
#include "mov2dpx/translator/translation_options.h"

namespace translator {

struct VerifyOptions {
  FramePlanOptions plan;     // as given to the conversion: --digits, --start-number, --frames, --shown-frames
  bool subFolders = false;   // the files are in FOLDER/STEM_
  bool plainHeader = false;  // the conversion wrote the plain template header
  HeaderText headerText;     // the conversion's --set (its --reel is plan.reel)
  std::string extension = ".dpx";
  // A manifest to hold the files against; none: the conversion's own (STEM.md5, STEM.sha256 or
  // STEM.xxh128 beside the files) when there is one.
  std::optional<std::string> checksumFile;
  // Files read and compared at a time, on as many threads (1: all on the calling thread); faults are
  // told in frame order whatever the count.
  int workers = 1;
  // With a manifest, each worker also hashes every file it reads: work for the processors rather
  // than for the file system, so it may ask for more threads. This many then (0: `workers`).
  int hashingWorkers = 0;
  // The conversion decoded the frames (--decode, at this depth). Without it, a movie whose frames a
  // conversion would decode is taken as decoded when its first file's header is the one written
  // for a decoded picture. Decoded pictures are not the movie's samples: their files are checked by
  // their headers, sizes and manifest sums only, and a manifest is then required.
  std::optional<codec::RgbLayout> decoded;
  // Told, on the calling thread, of the frames checked so far of the range's count, as each check
  // is released (for a progress display).
  std::function<void(std::int32_t done, std::int32_t total)> progress;
  // The conversion's --audio: its WAV files are checked too (each fault's position is -1).
  AudioOutput audio = AudioOutput::none;
  // The decoders of compressed sound, asked for only when a sound track to check is compressed
  // (null, with why, when there are none): the conversion's, as TranslationOptions::soundDecoders.
  std::function<const codec::SoundDecoderFactory*(std::string* why)> soundDecoders;
};

enum class FaultKind {
  missing,          // no file for the frame
  changedPayload,   // the bytes after the header are not the movie's sample
  changedHeader,    // the header is not the one written for the frame
  checksum,         // the file's sum differs from its manifest line, or the manifest has no line for it
  unreadable,       // the file is there but cannot be read (or is not a regular file)
  frameNotInMovie,  // the movie cannot give the frame's sample, so no file can hold it
  extraFile,        // a file named as the sequence's that no frame of the movie has
};
inline constexpr std::size_t kFaultKinds = 7;

// "missing", "changed payload", "changed header", "checksum mismatch", "unreadable",
// "frame not in movie", "unexpected extra frame".
std::string_view FaultKindName(FaultKind kind);

struct Fault {
  FaultKind kind = FaultKind::missing;
  std::int32_t position = -1;  // the frame's position in the sequence; -1 for an extra file
  std::string path;
  std::string detail;  // what differs, in words
};

struct VerifyResult {
  // False when no frame could be checked at all: the movie cannot be opened or planned, the
  // manifest cannot be read, or decoded frames have no manifest (`needsManifest`); `problem` says why.
  bool checked = false;
  std::string problem;
  bool needsManifest = false;
  // The files hold decoded pictures: their image data were held against the manifest only.
  bool decodedFrames = false;
  std::string folder;                              // where the files were looked for
  std::int32_t framesChecked = 0;                  // the frames of the plan's range
  std::int32_t framesHeld = 0;                     // of them, those whose file holds in every respect
  std::int32_t soundFilesChecked = 0;              // WAV files (VerifyOptions::audio)
  std::array<std::int64_t, kFaultKinds> faults{};  // by FaultKind
  std::optional<std::string> checksumFile;         // the manifest the files were held against
  std::optional<digest::Algorithm> algorithm;
  int workers = 0;  // the threads the files were read and compared on
  // The range checked: its first and last frame's file, position in the sequence, and the time code
  // its header is held to (0xFFFFFFFF: none); absent for a range of no frames.
  struct End {
    std::string path;
    std::int32_t position = 0;
    std::int64_t number = 0;
    std::uint32_t timeCode = 0xFFFFFFFF;
  };
  std::optional<End> first;
  std::optional<End> last;

  std::int64_t faultCount() const;
  bool ok() const { return checked && faultCount() == 0; }
};

// Checks the files of the movie at `moviePath` in `folder` (the conversion's output folder: the
// movie's own folder, or the one given with -o). `onFault` hears of each fault as it is found, in
// frame order, the extra files last.
VerifyResult VerifySequence(const std::string& moviePath, const std::string& folder, const VerifyOptions& options,
                            const std::function<void(const Fault&)>& onFault);

}  // namespace translator
