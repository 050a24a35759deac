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
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fixture_facts.h"
#include "tests/support/test_files.h"

namespace oracle {

using CommandResult = m2dtest::CommandResult;
inline CommandResult Run(const std::string& command) { return m2dtest::RunCommand(command); }

// The psnr_avg of each frame in what ffmpeg's psnr filter writes with stats_file=-, in frame order;
// infinity for equal frames.
inline std::vector<double> PsnrAverages(const std::string& stats) {
  std::vector<double> out;
  std::istringstream lines(stats);
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find("psnr_avg:");
    if (at == std::string::npos) continue;
    const std::string value = line.substr(at + 9, line.find(' ', at) - at - 9);
    out.push_back(value == "inf" ? INFINITY : std::stod(value));
  }
  return out;
}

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
      m2dtest::ReadFileText(moviefacts::FixturePath(name + ".s" + std::to_string(f.streamIndex) + ".framemd5")));
  return f;
}

// The timecode labels of the frames, counted from the stream's timecode tag (none without a tag).
inline std::vector<moviefacts::Label> FrameLabels(const VideoFacts& f) {
  std::vector<moviefacts::Label> out;
  if (!f.timecode) return out;
  const bool drop = f.timecode->find(';') != std::string::npos;
  const int dropCount = drop ? (f.timecodeFps >= 50 ? 4 : 2) : 0;
  moviefacts::Label l = moviefacts::ParseLabel(*f.timecode);  // drop-frame when it says so
  for (std::size_t k = 0; k < f.packets.size(); ++k) {
    out.push_back(l);
    moviefacts::Advance(l, f.timecodeFps, dropCount);
  }
  return out;
}

inline std::string LabelText(const moviefacts::Label& l) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d%c%02d", l.h, l.m, l.s, l.drop ? ';' : ':', l.f);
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

// How OpenImageIO's channels of a DPX file stand for the planes of one of ffmpeg's planar pixel
// formats, at the file's bit depth.
enum class OiioLayout {
  rgb,     // R, G, B: gbrp, gbrp10le, gbrp16le
  rgba,    // R, G, B, A: gbrap, gbrap16le
  luma,    // Y: gray, gray16le
  cbycry,  // raw colour of 4:2:2: (Cb or Cr, Y) per pixel, Cb at even columns: yuv422p
  cbycra,  // raw colour of 4:4:4:4: Cb, Y, Cr, A: yuva444p
};

// OpenImageIO's reading of DPX files (one oiiotool --dumpdata for all of them), each laid out as
// ffmpeg lays out a frame of the matching planar pixel format (samples of more than 8 bits as
// little-endian 16-bit words), so that its MD5 can stand beside ffmpeg's framemd5 of the movie. A
// file oiiotool cannot read gives an empty frame.
inline std::vector<std::vector<std::uint8_t>> OiioFrames(const std::vector<std::string>& dpxPaths, OiioLayout layout,
                                                         int bits) {
  const bool raw = layout == OiioLayout::cbycry || layout == OiioLayout::cbycra;
  // An input's configuration holds for the next input only.
  std::string command = "oiiotool --dumpdata";
  for (const std::string& p : dpxPaths) command += std::string(raw ? " --iconfig oiio:RawColor 1 " : " ") + Quote(p);
  const CommandResult r = Run(command);
  EXPECT_EQ(r.status, 0) << command;

  struct Image {
    std::size_t w = 0, h = 0, channels = 0;
    std::vector<std::vector<std::uint32_t>> pixels;  // per pixel, in row order
  };
  std::vector<Image> images;
  const std::regex head(R"(: +(\d+) x +(\d+), (\d+) channel)");
  const double maxValue = static_cast<double>((1u << bits) - 1);
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (!line.starts_with(" ") && std::regex_search(line, m, head)) {
      Image& img = images.emplace_back();
      img.w = std::stoul(m[1]);
      img.h = std::stoul(m[2]);
      img.channels = std::stoul(m[3]);
      img.pixels.reserve(img.w * img.h);
      continue;
    }
    // "    Pixel (x, y): integers (values from 0 to 1)"
    const auto open = line.rfind('(');
    const auto close = line.rfind(')');
    if (images.empty() || line.find("Pixel (") == std::string::npos || open == std::string::npos ||
        close == std::string::npos || close <= open) {
      continue;
    }
    std::istringstream values(line.substr(open + 1, close - open - 1));
    std::vector<std::uint32_t> px;
    double v = 0;
    while (values >> v) px.push_back(static_cast<std::uint32_t>(std::lround(v * maxValue)));
    images.back().pixels.push_back(std::move(px));
  }

  std::vector<std::vector<std::uint8_t>> frames;
  for (const Image& img : images) {
    const std::size_t w = img.w, h = img.h, n = w * h;
    const auto& pixels = img.pixels;
    std::vector<std::vector<std::uint32_t>> planes;
    planes.reserve(4);  // references to planes stay valid
    auto plane = [&](std::size_t samples) -> std::vector<std::uint32_t>& { return planes.emplace_back(samples); };
    // Channel c of every pixel as one plane.
    auto channelPlane = [&](std::size_t c) {
      auto& p = plane(n);
      for (std::size_t i = 0; i < n; ++i) p[i] = pixels[i][c];
    };
    bool ok = pixels.size() == n;
    for (const auto& px : pixels) ok = ok && px.size() == img.channels;
    switch (layout) {
      case OiioLayout::rgb:  // ffmpeg's order of the planes: G, B, R, then A
        ok = ok && img.channels == 3;
        if (ok) for (const std::size_t c : {1, 2, 0}) channelPlane(c);
        break;
      case OiioLayout::rgba:
        ok = ok && img.channels == 4;
        if (ok) for (const std::size_t c : {1, 2, 0, 3}) channelPlane(c);
        break;
      case OiioLayout::luma:
        ok = ok && img.channels == 1;
        if (ok) channelPlane(0);
        break;
      case OiioLayout::cbycry: {
        ok = ok && img.channels == 2 && w % 2 == 0;
        if (!ok) break;
        auto& y = plane(n);
        auto& cb = plane(n / 2);
        auto& cr = plane(n / 2);
        for (std::size_t i = 0; i < n; ++i) {
          y[i] = pixels[i][1];
          ((i % w) % 2 == 0 ? cb : cr)[i / 2] = pixels[i][0];
        }
        break;
      }
      case OiioLayout::cbycra:  // Cb, Y, Cr, A to the planes Y, U, V, A
        ok = ok && img.channels == 4;
        if (ok) for (const std::size_t c : {1, 0, 2, 3}) channelPlane(c);
        break;
    }
    std::vector<std::uint8_t>& out = frames.emplace_back();
    if (!ok) continue;
    for (const auto& p : planes) {
      for (const std::uint32_t v : p) {
        out.push_back(static_cast<std::uint8_t>(v));
        if (bits > 8) out.push_back(static_cast<std::uint8_t>(v >> 8));
      }
    }
  }
  return frames;
}

}  // namespace oracle
