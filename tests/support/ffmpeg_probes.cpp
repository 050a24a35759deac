/*
 * Runs ffprobe and ffmpeg through the shell and cuts their text output down to values a test can
 * compare. Their error output is discarded, so a failed run shows as an empty or shorter result.
 */
#include "tests/support/ffmpeg_probes.h"

#include "tests/support/test_files.h"

namespace m2dtest {

std::string ProbeVideoTimecode(const std::string& path) {
  return TrimEnd(RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream_tags=timecode -of csv=p=0 " +
                            ShellQuoted(path) + " 2>/dev/null")
                     .out);
}

std::vector<std::string> PacketHashes(const std::string& path, const std::string& map) {
  const CommandResult r = RunCommand("ffmpeg -nostdin -v error -i " + ShellQuoted(path) + " -map " + map +
                                     " -c copy -f framemd5 - 2>/dev/null");
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < r.out.size()) {
    std::size_t end = r.out.find('\n', start);
    if (end == std::string::npos) end = r.out.size();
    const std::string line = r.out.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    // stream, dts, pts, duration, size, hash: the last two say whether the bytes are the same.
    const std::size_t last = line.rfind(',');
    // Cutting at the second comma from the end turns "0, 0, 0, 1, 512, ab12" into " 512, ab12",
    // with the space after the comma kept.
    const std::size_t cut = line.rfind(',', last - 1);
    out.push_back(line.substr(cut + 1));
  }
  return out;
}

}  // namespace m2dtest
