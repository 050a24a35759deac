// What ffmpeg, ffprobe and OpenImageIO say of the fixture movies and of the DPX files we write from
// them: the independent view the conversion is held against.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fixture_facts.h"
#include "tests/support/test_files.h"

namespace oracle {

using CommandResult = m2dtest::CommandResult;
inline CommandResult Run(const std::string& command) { return m2dtest::RunCommand(command); }

inline std::string Quote(const std::string& s) { return m2dtest::ShellQuoted(s); }

// The hash column of framemd5 text, one entry per frame or packet, in order.
inline std::vector<std::string> FramemdHashes(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto comma = line.rfind(',');
    if (comma == std::string::npos) continue;
    std::string h = line.substr(comma + 1);
    h.erase(0, h.find_first_not_of(' '));
    out.push_back(h);
  }
  return out;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The facts of one fixture movie's video stream, from the files the fixture script wrote beside it.
struct VideoFacts {
  std::string name;
  int streamIndex = -1;
  std::string codecTag;      // as ffprobe prints it ("R10k", "v210", ...)
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<moviefacts::Packet> packets;
  std::vector<std::string> packetMd5;  // from NAME.sN.framemd5 (stream copy)
  std::optional<std::string> timecode;  // the video stream's timecode tag, "HH:MM:SS:FF" or with ';'
  int timecodeFps = 0;                  // the frame rate rounded, as a timecode counts
};

inline VideoFacts Facts(const std::string& name) {
  VideoFacts f;
  f.name = name;
  const auto streams = moviefacts::Streams(name);
  f.streamIndex = moviefacts::VideoStreamIndex(streams);
  EXPECT_GE(f.streamIndex, 0) << name << ": no video stream in its ffprobe facts";
  if (f.streamIndex < 0) return f;
  f.codecTag = moviefacts::StreamValue(streams, f.streamIndex, "codec_tag_string").value_or("");
  f.width = static_cast<std::uint32_t>(std::stoul(moviefacts::StreamValue(streams, f.streamIndex, "width").value_or("0")));
  f.height =
      static_cast<std::uint32_t>(std::stoul(moviefacts::StreamValue(streams, f.streamIndex, "height").value_or("0")));
  f.timecode = moviefacts::StreamValue(streams, f.streamIndex, "tags_timecode");
  const std::string rate = moviefacts::StreamValue(streams, f.streamIndex, "r_frame_rate").value_or("0/1");
  const auto slash = rate.find('/');
  const double fps = std::stod(rate.substr(0, slash)) / std::stod(rate.substr(slash + 1));
  f.timecodeFps = static_cast<int>(std::lround(fps));
  f.packets = moviefacts::Packets(name, f.streamIndex);
  f.packetMd5 = FramemdHashes(
      ReadText(moviefacts::FixturePath(name + ".s" + std::to_string(f.streamIndex) + ".framemd5")));
  return f;
}

// The timecode labels of the frames, counted from the stream's timecode tag (none without a tag).
inline std::vector<moviefacts::Label> FrameLabels(const VideoFacts& f) {
  std::vector<moviefacts::Label> out;
  if (!f.timecode) return out;
  const bool drop = f.timecode->find(';') != std::string::npos;
  const int dropCount = drop ? (f.timecodeFps >= 50 ? 4 : 2) : 0;
  moviefacts::Label l = moviefacts::ParseLabel(*f.timecode);
  for (std::size_t k = 0; k < f.packets.size(); ++k) {
    out.push_back(l);
    moviefacts::Advance(l, f.timecodeFps, dropCount);
  }
  return out;
}

inline std::string LabelText(const moviefacts::Label& l) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d:%02d", l.h, l.m, l.s, l.f);
  return buf;
}

// What OpenImageIO's iinfo -v says of each DPX file, by file name.
struct ImageInfo {
  std::string summary;                 // "64 x   48, 3 channel, uint10 dpx"
  std::map<std::string, std::string> attributes;  // "dpx:Packing" -> "\"Filled, method A\""
};

inline std::map<std::string, ImageInfo> ParseIinfo(const std::string& text) {
  std::map<std::string, ImageInfo> out;
  std::istringstream in(text);
  std::string line;
  ImageInfo* current = nullptr;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] != ' ') {
      const auto colon = line.find(" : ");
      if (colon == std::string::npos) continue;
      std::string file = line.substr(0, colon);
      while (!file.empty() && file.back() == ' ') file.pop_back();
      current = &out[file.substr(file.rfind('/') + 1)];
      current->summary = line.substr(colon + 3);
      current->summary.erase(0, current->summary.find_first_not_of(' '));
      continue;
    }
    if (!current) continue;
    const auto start = line.find_first_not_of(' ');
    const auto colon = line.find(": ", start);
    if (colon == std::string::npos) continue;
    current->attributes[line.substr(start, colon - start)] = line.substr(colon + 2);
  }
  return out;
}

}  // namespace oracle
