// What ffprobe and the file's own bytes say of an ffmpeg-made fixture movie, read independently of
// the movie services: the oracle the movie source's answers are held against.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

#include "timecode/timecode.h"

namespace moviefacts {

inline std::string FixturePath(const std::string& name) { return std::string(MOV2DPX_FIXTURE_DIR) + "/" + name; }

// ffprobe -show_streams in flat form: key -> value without quotes.
inline std::map<std::string, std::string> Streams(const std::string& name) {
  std::map<std::string, std::string> out;
  std::ifstream in(FixturePath(name + ".streams"));
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    out[line.substr(0, eq)] = value;
  }
  return out;
}

inline std::optional<std::string> StreamValue(const std::map<std::string, std::string>& streams, int index,
                                              const std::string& key) {
  auto it = streams.find("streams_stream_" + std::to_string(index) + "_" + key);
  if (it == streams.end()) return std::nullopt;
  return it->second;
}

inline int VideoStreamIndex(const std::map<std::string, std::string>& streams) {
  for (int i = 0; i < 8; ++i) {
    if (StreamValue(streams, i, "codec_type") == "video") return i;
  }
  return -1;
}

struct Packet {
  std::int64_t pts = 0;
  std::int64_t duration = 0;
  std::size_t size = 0;
  std::size_t pos = 0;
};

// The packets of one stream in file order (intra-only codecs: also time order). A time ffprobe
// cannot tell (N/A) reads as 0.
inline std::vector<Packet> Packets(const std::string& name, int streamIndex) {
  const auto number = [](const std::string& text) -> std::int64_t {
    return text.empty() || text == "N/A" ? 0 : std::stoll(text);
  };
  std::vector<Packet> out;
  std::ifstream in(FixturePath(name + ".packets"));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, ',')) f.push_back(cell);
    if (f.size() < 6 || std::stoi(f[0]) != streamIndex) continue;
    out.push_back({number(f[1]), number(f[3]), std::stoul(f[4]), std::stoul(f[5])});
  }
  return out;
}

// The first visual sample description entry of the file, found by scanning for stsd boxes.
struct StoredDescription {
  std::uint32_t format = 0;
  std::int16_t depth = 0;
  std::string compressorName;
};

inline std::optional<StoredDescription> FirstVideoDescription(const std::vector<std::uint8_t>& file,
                                                              std::uint32_t format) {
  auto be32 = [&](std::size_t p) {
    return (std::uint32_t{file[p]} << 24) | (std::uint32_t{file[p + 1]} << 16) | (std::uint32_t{file[p + 2]} << 8) |
           file[p + 3];
  };
  for (std::size_t i = 4; i + 12 + 86 <= file.size(); ++i) {
    if (file[i] != 's' || file[i + 1] != 't' || file[i + 2] != 's' || file[i + 3] != 'd') continue;
    const std::size_t entry = i + 12;
    if (be32(entry + 4) != format) continue;
    StoredDescription d;
    d.format = format;
    d.depth = static_cast<std::int16_t>((file[entry + 82] << 8) | file[entry + 83]);
    const std::size_t len = std::min<std::size_t>(file[entry + 50], 31);
    d.compressorName.assign(reinterpret_cast<const char*>(&file[entry + 51]), len);
    return d;
  }
  return std::nullopt;
}

// A timecode label counted forward one frame at a time (drop frame: labels 0..drop-1 skipped at the
// start of every minute but each tenth).
struct Label {
  int h = 0, m = 0, s = 0, f = 0;
  bool drop = false;  // a drop-frame label (';' before the frames)
};

inline Label ParseLabel(const std::string& text) {
  Label l;
  l.h = std::stoi(text.substr(0, 2));
  l.m = std::stoi(text.substr(3, 2));
  l.s = std::stoi(text.substr(6, 2));
  l.f = std::stoi(text.substr(9, 2));
  l.drop = text[8] == ';';
  return l;
}

inline void Advance(Label& l, int fps, int drop) {
  if (++l.f < fps) return;
  l.f = 0;
  if (++l.s < 60) return;
  l.s = 0;
  if (++l.m == 60) {
    l.m = 0;
    l.h = (l.h + 1) % 24;
  }
  if (l.m % 10 != 0) l.f = drop;
}

// The DPX time code word of a label at `fps` labels a second (frame pairs above 30, the drop-frame
// flag), as the timecode type writes it and ffprobe reads it (tests/timecode holds the two together).
inline std::uint32_t Word(const Label& l, int fps) {
  return timecode::WordOf(timecode::Label{l.h, l.m, l.s, l.f, l.drop}, static_cast<std::uint32_t>(fps));
}

}  // namespace moviefacts
