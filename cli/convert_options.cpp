/*
 * Turns the arguments of a conversion into a ConvertOptions, or into the message of the first
 * problem met. ParseConvertOptions sorts out the operands, then looks an argument up in
 * kValueOptions, whose functions check and store a value, and last in kFlags, whose entries point
 * at the bool to set. An empty string from a helper means success; a message ends the parsing. The
 * environment's creation time goes in first, so that an option can replace it, and rules that join
 * several options wait until the last argument is read.
 */
#include "cli/convert_options.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iterator>

#include "cli/default_workers.h"
#include "cli/plan_option_values.h"
#include "platform/foundation/date_format.h"

namespace cli {

// RunConvertCommand prints this as it stands for --help. The text is written by hand and not built
// from the tables below, so a new option, default or limit has to be entered here as well.
const char* const kConvertUsage =
    "Usage: mov2dpx [convert] [OPTIONS] [MOVIE|FOLDER|-]...\n"
    "       mov2dpx info [--json] MOVIE...\n"
    "       mov2dpx add-timecode MOVIE [--start HH:MM:SS:FF|HH:MM:SS;FF]\n"
    "                            (--flatten OUT | --save OUT | --in-place)\n"
    "       mov2dpx to-movie FOLDER|FIRST.dpx -o OUT.mov [--rate R] [--timecode TC] [--codec CODE]\n"
    "                        [--allow-gaps]\n"
    "       mov2dpx verify [OPTIONS] MOVIE|FOLDER...   (mov2dpx verify --help)\n"
    "       mov2dpx sample [-o DIR] [OPTIONS]         (mov2dpx sample --help)\n"
    "\n"
    "Turns QuickTime movies into DPX image sequences, one file per video frame, with each frame's\n"
    "timecode, and prints the path of each DPX file as soon as it is written, one per line. A folder\n"
    "stands for the movies in it. '-', or no MOVIE with standard input a pipe or a file, reads one\n"
    "path per line from standard input (NUL-separated with -0), each movie starting as soon as its\n"
    "path has arrived. No MOVIE and nothing piped in is a usage error; 'mov2dpx sample' (or\n"
    "--sample) makes a sample movie and converts it.\n"
    "\n"
    "Options:\n"
    "  -o, --output DIR      write the DPX files into DIR (made when missing) instead of beside\n"
    "                        each movie (--output-dir is the same)\n"
    "  -s, --subfolders      put each movie's DPX files into a new folder NAME_\n"
    "  -r, --recursive       also convert the movies in the subfolders of a FOLDER\n"
    "  -0, --null            paths read and printed end with a NUL byte instead of a newline\n"
    "      --digits N        pad frame numbers to N digits (default 5)\n"
    "      --start-number N  number the first frame's file N (default 0); 'timecode': the movie's\n"
    "                        first timecode as a frame count (01:00:00:00 at 24 fps is 86400)\n"
    "      --frames A-B      convert frames A to B only (counted from 0), numbered as in a full run;\n"
    "                        also A- (to the end), -B (from the start), A+N (N frames), and A and\n"
    "                        B as timecode labels (01:00:10:00-01:00:20:00, both shown), counted\n"
    "                        in the movie's timecode (at 50 fps, frames 00 to 49 a second)\n"
    "      --name TEMPLATE   name the files (and folders) by TEMPLATE under the output folder\n"
    "                        (default {stem}_{frame}.dpx): {stem}, {reel}, {parent} (the movie's\n"
    "                        folder), {frame} or {frame:N} (N digits), {tc} (its label HHMMSSFF), a run of\n"
    "                        # (one digit each) or %0Nd; e.g. '{reel}/{stem}.{frame:7}.dpx'\n"
    "      --reel NAME       the reel (tape) name, for {reel} and the header's input device name\n"
    "                        (default: the one the timecode track names; {reel} is then {stem})\n"
    "      --set FIELD=TEXT  a header text field: project, copyright, slate, frame-id,\n"
    "                        input-device (the reel) or user-bits (8 hex digits); repeatable\n"
    "      --shown-frames    convert the frames the edit list shows, in presentation order, each\n"
    "                        with the timecode of when it is shown (default: every stored frame)\n"
    "      --dry-run         print the paths that would be written, write nothing\n"
    "      --resume          keep the files already there that hold exactly what this run would\n"
    "                        write (checked as verify checks them), write only the others\n"
    "  -j, --jobs N          write N files at a time (default: the processors this process may\n"
    "                        use, at most 8, or all of them with --checksum, at most 16 with\n"
    "                        --decode); paths are still printed in frame order\n"
    "      --checksum ALGO   write a manifest NAME.ALGO beside each movie's files, one line of\n"
    "                        md5, sha256 or xxh128 per file, its sum taken as it is written\n"
    "                        (md5sum -c, sha256sum -c, xxhsum -c check it; so does verify);\n"
    "                        a run stopped or failed writes NAME.ALGO.partial instead\n"
    "      --report FILE     write a report of the run to FILE.json (each movie's source, output,\n"
    "                        timecodes, frames, bytes, manifest and failure; see docs/report.md)\n"
    "                        or FILE.html (one page with thumbnails of each movie's frames)\n"
    "      --audio MODE      the movie's sound beside the frames, placed on their timecode: wav, a\n"
    "                        Broadcast WAV per sound track (NAME_A1.wav, ...); mono, one per\n"
    "                        channel (NAME_A1_C1.wav, ...); none (the default)\n"
    "      --decode          decode the frames (ProRes, DNxHD, H.264, MJPEG, v210, 2vuy, ...) into\n"
    "                        10-bit RGB images; frames already 10-bit RGB are copied as they are\n"
    "      --decode-depth N  decoded frames with N bits per component: 10 (the default), 12 or 16\n"
    "      --no-alpha        decoded frames without the movie's alpha (RGB, not RGBA)\n"
    "      --colour-matrix M  the YCbCr matrix of decoding: auto (the movie's tag, else the stream's,\n"
    "                        else BT.709 for HD, BT.601 below), bt601, bt709 or bt2020\n"
    "      --colour-range R  the range of decoding: auto, limited or full\n"
    "  -q, --quiet           draw no progress and show no informational lines (errors still show)\n"
    "  -v, --verbose         also show the log's per-frame and informational lines\n"
    "      --log FILE        append the log to FILE ('-': standard error)\n"
    "      --syslog          send the log to the system log as well\n"
    "      --sample          convert a sample movie made for the purpose (as mov2dpx sample)\n"
    "      --plain-header    write the plain header template (10-bit RGB, no frame rate, interlaced)\n"
    "                        instead of a header that describes the movie\n"
    "      --creation-time WHEN  the headers' creation time: now (the default, or SOURCE_DATE_EPOCH\n"
    "                        when it is set), movie (the movie's own creation date) or an ISO 8601\n"
    "                        date and time (2024-03-01T12:30:00Z); fixed times are written in UTC,\n"
    "                        so that two runs write identical files\n"
    "      --strict          refuse a movie whose DPX files would not be readable images (ProRes and\n"
    "                        other codecs no DPX header describes) instead of warning\n"
    "      --no-clobber      refuse a movie (nothing written for it) when a file it would replace\n"
    "                        is there and its header names another movie, or is no DPX file\n"
    "                        (a WAV file: its bext description, or no WAV file)\n"
    "  -h, --help            show this help\n"
    "      --version         show the version\n"
    "\n"
    "Within one run no movie replaces a file written for another movie: such a movie fails and\n"
    "writes nothing. Files left by earlier runs are replaced (with --resume, kept when they hold;\n"
    "with --no-clobber, refused unless this movie wrote them).\n"
    "\n"
    "Exit status: 0 every movie converted completely, 1 a movie failed or converted fewer frames\n"
    "than asked, 2 usage error, 130 Ctrl-C, 143 SIGTERM, 129 SIGHUP (each after the frame in hand,\n"
    "every whole file listed; a second one ends at once), 141 standard output closed.\n";

namespace {

// Flags, with their short letter where they have one (bundled: "-sq0").
struct Flag {
  const char* longName;
  // '\0' when there is no letter; the search through a bundle skips such entries.
  char shortName;
  // A pointer to member, so that one constant table serves whichever ConvertOptions is being
  // filled. Flags are switched on and never off, so giving one twice changes nothing.
  bool ConvertOptions::*member;
};
// --help and --version are plain flags too: the arguments after them are still parsed, and a
// mistake there is reported instead of the help.
constexpr Flag kFlags[] = {
    {"--subfolders", 's', &ConvertOptions::subfolders}, {"--recursive", 'r', &ConvertOptions::recursive},
    {"--null", '0', &ConvertOptions::nullSeparated},    {"--quiet", 'q', &ConvertOptions::quiet},
    {"--verbose", 'v', &ConvertOptions::verbose},       {"--dry-run", '\0', &ConvertOptions::dryRun},
    {"--shown-frames", '\0', &ConvertOptions::shownFrames},
    {"--sample", '\0', &ConvertOptions::sample},        {"--help", 'h', &ConvertOptions::help},
    {"--version", '\0', &ConvertOptions::version},      {"--decode", '\0', &ConvertOptions::decode},
    {"--syslog", '\0', &ConvertOptions::syslog},
    {"--plain-header", '\0', &ConvertOptions::plainHeader}, {"--strict", '\0', &ConvertOptions::strict},
    {"--resume", '\0', &ConvertOptions::resume},
    {"--no-alpha", '\0', &ConvertOptions::noAlpha},
    {"--no-clobber", '\0', &ConvertOptions::noClobber},
};

// now, movie or an ISO 8601 date and time.
std::string ApplyCreationTime(const std::string& value, CreationTime* c) {
  // Assigns a fresh CreationTime instead of leaving c alone, because c may already hold the time
  // from SOURCE_DATE_EPOCH, which an explicit "now" has to replace.
  if (value == "now") {
    *c = {};
  } else if (value == "movie") {
    *c = {CreationTime::From::movie, 0};
  } else if (const auto at = ns::ParseIsoDateTime(value)) {
    *c = {CreationTime::From::fixed, *at};
  } else {
    // c keeps its earlier value here; the caller gives up on the message, so that value is not
    // used.
    return "--creation-time takes now, movie or an ISO 8601 date and time (2024-03-01T12:30:00Z), not '" + value +
           "'";
  }
  return {};
}

// SOURCE_DATE_EPOCH, when it is set, for the default.
std::string CreationTimeFromEnvironment(const char* sourceDateEpoch, CreationTime* c) {
  // An unset variable is no error and leaves c at its default.
  if (sourceDateEpoch == nullptr) return {};
  std::int64_t seconds = 0;
  // The reproducible-builds convention: a decimal count of seconds since 1970, UTC.
  if (!ParseInteger(sourceDateEpoch, 0, INT64_MAX / 2, &seconds))
    return std::string("SOURCE_DATE_EPOCH is no count of seconds since 1970: '") + sourceDateEpoch + "'";
  *c = {CreationTime::From::fixed, static_cast<std::time_t>(seconds)};
  return {};
}

// Options that take a value: the value's check and where it goes; an empty result is success.
struct ValueOption {
  const char* longName;
  // '\0' when there is no letter. The letter must not be one of those in kFlags: value options are
  // tried first, so "-qs" would become an option -q with the value "s".
  char shortName;
  // Gets a value that is not empty, since ParseConvertOptions refuses an empty one before the
  // call. It may leave o half changed when it returns a message, because the whole ConvertOptions
  // is then dropped.
  std::function<std::string(const std::string& value, ConvertOptions* o)> apply;
};

// The first matching entry wins, but the order of --output-dir and --output does not matter: a
// name matches whole or followed by '=', so "--output-dir=x" does not match "--output". When an
// option is repeated, an entry that assigns its field keeps the last value.
const ValueOption kValueOptions[] = {
    {"--output-dir", 'o',
     [](const std::string& v, ConvertOptions* o) {
       o->outputDir = v;
       return std::string();
     }},
    {"--output", '\0',
     [](const std::string& v, ConvertOptions* o) {
       // The same field as --output-dir, so whichever of the two spellings comes last decides.
       o->outputDir = v;
       return std::string();
     }},
    {"--log", '\0',
     [](const std::string& v, ConvertOptions* o) {
       // "-" is stored like a file name; RunConvertCommand tells it apart and sends the log to
       // standard error instead of opening a file.
       o->logFile = v;
       return std::string();
     }},
    {"--digits", '\0', [](const std::string& v, ConvertOptions* o) { return ApplyDigits(v, &o->plan); }},
    {"--start-number", '\0', [](const std::string& v, ConvertOptions* o) { return ApplyStartNumber(v, &o->plan); }},
    {"--frames", '\0', [](const std::string& v, ConvertOptions* o) { return ApplyFrames(v, &o->plan); }},
    {"--name", '\0', [](const std::string& v, ConvertOptions* o) { return ApplyName(v, &o->plan); }},
    {"--reel", '\0', [](const std::string& v, ConvertOptions* o) { return ApplyReel(v, &o->plan); }},
    {"--set", '\0', [](const std::string& v, ConvertOptions* o) { return ApplySet(v, &o->plan, &o->headerText); }},
    {"--jobs", 'j',
     [](const std::string& v, ConvertOptions* o) {
       std::int64_t n = 0;
       // 0 has to be refused: RunConvertCommand reads a worker count that is not above 0 as no
       // choice made and turns to DefaultWorkers.
       if (!ParseInteger(v, 1, kMaxWorkers, &n)) {
         return "--jobs wants a number of writers from 1 to " + std::to_string(kMaxWorkers) + ", not '" + v + "'";
       }
       o->workers = static_cast<int>(n);
       // Spelled out as std::string() because the lambda's return type is deduced and must be the
       // same at each return; {} would not compile next to the message above.
       return std::string();
     }},
    {"--checksum", '\0',
     [](const std::string& v, ConvertOptions* o) {
       // The result is stored before it is checked: for an unknown name the field is left without
       // an algorithm, and that selects the message.
       o->checksum = digest::AlgorithmNamed(v);
       return o->checksum ? std::string() : "--checksum takes md5, sha256 or xxh128, not '" + v + "'";
     }},
    {"--report", '\0',
     [](const std::string& v, ConvertOptions* o) {
       // Reports add up, so "--report run.json --report run.html" asks for both. The paths are
       // checked later, in RunConvertCommand, before the conversion starts.
       o->reports.push_back(v);
       return std::string();
     }},
    {"--audio", '\0',
     [](const std::string& v, ConvertOptions* o) {
       // "none" is a value of its own, so that it can take back an earlier --audio, for example
       // one that a script always passes.
       if (v == "wav") o->audio = AudioOutput::wav;
       else if (v == "mono") o->audio = AudioOutput::mono;
       else if (v == "none") o->audio = AudioOutput::none;
       else return "--audio takes wav, mono or none, not '" + v + "'";
       return std::string();
     }},
    {"--creation-time", '\0',
     [](const std::string& v, ConvertOptions* o) { return ApplyCreationTime(v, &o->creationTime); }},
    {"--decode-depth", '\0',
     [](const std::string& v, ConvertOptions* o) {
       // Compared as text, so "010" and "+12" are refused, and std::stoi below gets nothing but
       // digits and cannot throw.
       if (v != "10" && v != "12" && v != "16") return "--decode-depth takes 10, 12 or 16, not '" + v + "'";
       // Asking for a depth asks for decoding: "--decode-depth 12" alone sets decode as well as
       // the depth, and RunConvertCommand then loads the decoders.
       o->decode = true;
       o->decodeDepth = std::stoi(v);
       return std::string();
     }},
    {"--colour-matrix", '\0',
     [](const std::string& v, ConvertOptions* o) {
       using codec::MatrixChoice;
       const std::pair<const char*, MatrixChoice> names[] = {{"auto", MatrixChoice::kAuto},
                                                             {"bt601", MatrixChoice::kBt601},
                                                             {"bt709", MatrixChoice::kBt709},
                                                             {"bt2020", MatrixChoice::kBt2020}};
       for (const auto& [name, choice] : names) {
         // v is a std::string, so this compares the letters and not the pointers. The match is
         // exact, and "BT709" is refused.
         if (v == name) {
           // Set for "auto" as well: naming a matrix turns decoding on, even when the matrix named
           // is the automatic choice.
           o->decode = true;
           o->colourMatrix = choice;
           return std::string();
         }
       }
       return "--colour-matrix takes auto, bt601, bt709 or bt2020, not '" + v + "'";
     }},
    {"--colour-range", '\0',
     [](const std::string& v, ConvertOptions* o) {
       using codec::RangeChoice;
       const std::pair<const char*, RangeChoice> names[] = {
           {"auto", RangeChoice::kAuto}, {"limited", RangeChoice::kLimited}, {"full", RangeChoice::kFull}};
       for (const auto& [name, choice] : names) {
         if (v == name) {
           // As with the matrix, "--colour-range auto" is enough to turn decoding on.
           o->decode = true;
           o->colourRange = choice;
           return std::string();
         }
       }
       return "--colour-range takes auto, limited or full, not '" + v + "'";
     }},
};

}  // namespace

// Gives either options with an empty error, or no options and a message. For "-sq0 -o out a.mov"
// the result has subfolders, quiet and nullSeparated set, outputDir "out" and the one input
// "a.mov".
ParsedConvertOptions ParseConvertOptions(const std::vector<std::string>& args) {
  ConvertOptions o;
  // Must come before the arguments, or the environment would overwrite --creation-time. A value
  // that cannot be read ends the parsing here, before any argument is seen, so --creation-time or
  // --help does not get past it.
  if (std::string problem = CreationTimeFromEnvironment(std::getenv("SOURCE_DATE_EPOCH"), &o.creationTime);
      !problem.empty())
    return {std::nullopt, problem};
  auto fail = [](std::string message) { return ParsedConvertOptions{std::nullopt, std::move(message)}; };
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Operands and options may be mixed. "-" is an operand that stands for standard input. An
    // empty argument is kept as an operand too: a quoted variable with nothing in it must not
    // become a run without operands, which could read its paths from standard input.
    if (optionsEnded || a == "-" || a.empty() || a[0] != '-') {
      o.inputs.push_back(a);
      continue;
    }
    // What follows is an operand whatever it looks like, so that a movie named "-a.mov" can be
    // given. A second "--" is then a path as well.
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    // Options that take a value: "-o DIR", "-oDIR", "--output-dir DIR", "--output-dir=DIR".
    const ValueOption* valueOption = nullptr;
    std::string value;
    // Tells "--log=" from "--log". Both leave value empty, but the first has been given its value
    // and must not take the next argument for it.
    bool haveValue = false;
    for (const ValueOption& v : kValueOptions) {
      const std::string longName = v.longName;
      const std::string shortName = v.shortName ? std::string("-") + v.shortName : std::string();
      if (a == longName || (!shortName.empty() && a == shortName)) {
        valueOption = &v;
      } else if (a.rfind(longName + "=", 0) == 0) {
        valueOption = &v;
        value = a.substr(longName.size() + 1);
        haveValue = true;
      } else if (!shortName.empty() && a.size() > 2 && a.rfind(shortName, 0) == 0) {
        // The rest of the argument is the value, unchanged: "-j8" gives "8", and "-o=out" gives
        // "=out", since the '=' belongs to the long form. The size test leaves a bare "-o" to the
        // comparison above.
        valueOption = &v;
        value = a.substr(2);
        haveValue = true;
      }
      if (valueOption) break;
    }
    if (valueOption) {
      if (!haveValue) {
        if (i + 1 >= args.size()) return fail("option " + a + " needs a value");
        // Taken even when it starts with '-', which "--log -" and "--frames -100" need. The price
        // is that "-o -q" names a folder "-q". Moving i on keeps the value from being read again
        // as an operand.
        value = args[++i];
      }
      // Catches "--name=" and a separate empty argument alike, so the functions in the table need
      // no test for it.
      if (value.empty()) return fail(std::string("option ") + valueOption->longName + " needs a value");
      if (std::string problem = valueOption->apply(value, &o); !problem.empty()) return fail(problem);
      continue;
    }
    const Flag* flag = nullptr;
    for (const Flag& f : kFlags) {
      // The whole argument has to match: flags take no value, so "--quiet=1" finds no entry and
      // ends as an unknown option.
      if (a == f.longName) flag = &f;
    }
    if (flag) {
      o.*(flag->member) = true;
    } else if (a.size() >= 2 && a[1] != '-') {
      // For "-sq0", k runs over 's', 'q' and '0' and sets one field for each. Only kFlags is
      // searched, so a letter that takes a value cannot follow others: "-so" fails at 'o', while
      // "-os" was taken above as -o with the value "s".
      for (std::size_t k = 1; k < a.size(); ++k) {
        const Flag* letter = nullptr;
        for (const Flag& f : kFlags) {
          if (f.shortName != '\0' && f.shortName == a[k]) letter = &f;
        }
        if (!letter) return fail("unknown option -" + std::string(1, a[k]));
        o.*(letter->member) = true;
      }
    } else {
      // Reached by arguments that begin with "--", as those with a single '-' are dealt with
      // letter by letter above.
      return fail("unknown option " + a);
    }
  }
  // A pointer to member cannot reach into the nested plan, so these two flags are first set in
  // ConvertOptions itself and copied once the loop has seen all the arguments.
  o.plan.shownFrames = o.shownFrames;
  o.plan.resume = o.resume;
  // A flag's entry sets one field, so what --no-alpha implies is added here. Without it the flag
  // alone would leave the decoders unloaded.
  if (o.noAlpha) o.decode = true;
  // Checked after the loop, so that the order of the two does not matter and letters in a bundle
  // such as "-qv" are caught too.
  if (o.quiet && o.verbose) return fail("--quiet and --verbose exclude each other");
  // "-" counts as an input here, so --sample cannot be joined with paths from standard input
  // either.
  if (o.sample && !o.inputs.empty()) return fail("--sample takes no MOVIE");
  return {std::move(o), {}};
}

}  // namespace cli
