// What ffprobe and ffmpeg read from a movie file, for tests that hold written movies against them.
#pragma once

#include <string>
#include <vector>

namespace m2dtest {

// The timecode ffprobe reports on the first video stream (taken from its timecode track); "" when
// there is none.
std::string ProbeVideoTimecode(const std::string& path);

// "size, md5" of every packet of the stream that `map` selects ("0:v:0", "0:2"), as ffmpeg copies
// them out of the file: equal lists mean the same bytes in the same order.
std::vector<std::string> PacketHashes(const std::string& path, const std::string& map);

}  // namespace m2dtest
