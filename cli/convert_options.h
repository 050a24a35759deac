// The options of `mov2dpx [convert]`, parsed from its arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "codec/frame_decoder.h"
#include "platform/digest/hasher.h"
#include "translator/frame_plan.h"
#include "translator/header_text.h"
#include "translator/translation_options.h"

namespace cli {

struct ConvertOptions {
  std::vector<std::string> inputs;  // movie or folder paths in the order given; "-" reads standard input
  std::optional<std::string> outputDir;
  std::optional<std::string> logFile;  // "-" for standard error
  bool subfolders = false;
  bool recursive = false;
  bool nullSeparated = false;
  bool quiet = false;
  bool verbose = false;
  bool syslog = false;  // the log goes to the system log as well
  bool dryRun = false;
  bool shownFrames = false;  // goes into plan
  bool sample = false;
  bool decode = false;       // frames decoded into RGB images
  int decodeDepth = 10;      // bits per component of decoded frames: 10, 12 or 16
  bool noAlpha = false;      // decoded frames without the movie's alpha
  codec::MatrixChoice colourMatrix = codec::MatrixChoice::kAuto;
  codec::RangeChoice colourRange = codec::RangeChoice::kAuto;
  bool plainHeader = false;  // the header template exactly, not the movie's rate, fields, aspect and colour
  bool strict = false;       // refuse movies whose DPX files would not be readable images
  bool resume = false;       // goes into plan
  bool noClobber = false;    // refuse movies that would replace files another movie wrote
  int workers = 0;           // -j: writers of the frames' files; 0 for the default (DefaultWorkers)
  std::optional<digest::Algorithm> checksum;  // a manifest beside each movie's files
  std::vector<std::string> reports;           // --report FILE.json, in the order given
  AudioOutput audio = AudioOutput::none;      // --audio: the sound as WAV files
  // --creation-time, else SOURCE_DATE_EPOCH when it is set, else now.
  CreationTime creationTime;
  bool help = false;
  bool version = false;
  translator::FramePlanOptions plan;  // --digits, --start-number, --frames, --name, --reel
  translator::HeaderText headerText;  // --set
};

struct ParsedConvertOptions {
  std::optional<ConvertOptions> options;  // none on a usage error
  std::string error;                      // what was wrong, for the usage message
};

ParsedConvertOptions ParseConvertOptions(const std::vector<std::string>& args);

// The text of --help.
extern const char* const kConvertUsage;

}  // namespace cli
