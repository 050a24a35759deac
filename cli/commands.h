// The subcommands of mov2dpx. Each takes the arguments after its name and returns the exit status.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

// mov2dpx [convert] [options] [MOVIE|FOLDER|-]...   (the default)
int RunConvertCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// mov2dpx info MOVIE...
int RunInfoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// mov2dpx add-timecode MOVIE [--start HH:MM:SS:FF] (--flatten OUT | --save OUT | --in-place)
int RunAddTimecodeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// mov2dpx to-movie FOLDER|FIRST.dpx -o OUT.mov [--rate R] [--timecode TC] [--codec auto|CODE] [--allow-gaps]
int RunToMovieCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// mov2dpx verify MOVIE [FOLDER] [--checksum FILE] [naming options]
int RunVerifyCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// mov2dpx sample [-o DIR] [options]: makes the sample movie (in DIR, or a new folder) and converts it
int RunSampleCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitCanceled = 130;    // SIGINT; SIGTERM and SIGHUP give 143 and 129
inline constexpr int kExitClosedPipe = 141;  // standard output's reader has gone (128 + SIGPIPE)

}  // namespace cli
