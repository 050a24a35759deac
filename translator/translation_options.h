// How a translator converts, beyond the movie, the folder and the callbacks: which frames under
// which names, and whether it writes at all. The defaults convert every frame as the translator
// always has.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "mov2dpx/platform/digest/hasher.h"
#include "mov2dpx/translator/DecodeSettings.h"
#include "mov2dpx/translator/frame_plan.h"
#include "mov2dpx/translator/header_text.h"

// What a conversion writes of a movie's sound: nothing (a note says what is left out), one
// Broadcast WAV file per sound track beside the frames (STEM_A1.wav, ...), or one per channel of
// each track (STEM_A1_C1.wav, ...).
enum class AudioOutput { none, wav, mono };

namespace codec {
class SoundDecoderFactory;  // codec/sound_decoder.h
}
// The creation time every file's header carries.
struct CreationTime {
  enum class From {
    now,    // the time each file is written (local time)
    movie,  // the movie's own creation date (its movie header's); the time of writing when it has none
    fixed,  // `at` (SOURCE_DATE_EPOCH, or a date the user gives)
  };
  From from = From::now;
  std::time_t at = 0;
};

struct TranslationOptions {
  translator::FramePlanOptions plan;
  // Plan and name the files, report each path to the listener, write nothing (no folder either).
  bool dryRun = false;
  // Frames decoded into RGB images instead of their samples copied.
  DecodeSettings decode;
  // The header template exactly (10-bit RGB method A whatever the codec, frame rate and fields
  // undefined) instead of the header that describes the movie.
  bool plainHeader = false;
  // The header's text fields given for the movie's files (--set); the reel is plan.reel.
  translator::HeaderText headerText;
  // Refuses a movie whose DPX files would not be readable images (a codec no DPX form describes,
  // such as ProRes, when its frames are not decoded): no file is written and the status is
  // QTToDPXTranslator::kStatusNotAnImage.
  bool strict = false;
  // Writers of the frames' files: with more than one, frames are written side by side and still
  // told in frame order. 1 writes every frame on the calling thread, one after the other.
  int workers = 1;
  // A checksum manifest STEM.ALGO beside each movie's files, each file's sum taken from its bytes as
  // they are written; a manifest that cannot be written fails the movie (status -20).
  std::optional<digest::Algorithm> checksum;
  // The movie's sound as WAV files placed on the frames' timecode; a movie with sound that cannot
  // be written so (compressed, or in a form no WAV file holds) fails before any file is written.
  AudioOutput audio = AudioOutput::none;
  // The decoders of compressed sound (AAC, ...), asked for only when a movie's sound is compressed
  // (null, with why, when there are none): so that a run of PCM sound loads no codec library.
  std::function<const codec::SoundDecoderFactory*(std::string* why)> soundDecoders;
  // Refuses a movie (nothing written, status dupFNErr) when a file it would replace is there and
  // its header names another source movie, or is no DPX header (a WAV file: its bext description
  // names another movie, or it is no WAV file): the guard of cluster tasks, which cannot see each
  // other's files being claimed.
  bool noClobber = false;
  // Fixed (movie, or a given time) makes two runs write identical files: written in UTC.
  CreationTime creationTime;
  // The path of every file written kept for filePathsArray() (and an action's result list). A host
  // told of each file as it is whole (a listener, a sink) does without it: then nothing the
  // translation holds grows with the number of frames.
  bool keepFilePaths = true;
};
