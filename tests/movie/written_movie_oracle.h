// Test helpers for movies the movie source writes: a scratch folder in the build tree, opening a
// movie as a MyMovie, and what ffprobe and ffmpeg (the oracles) read from a written file.
#pragma once


#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "movie/MyMovie.h"
#include "platform/foundation/url.h"
#include "tests/support/ffmpeg_probes.h"
#include "tests/support/test_files.h"

namespace written {

// A fresh, empty folder under the build tree for one test.
inline std::string ScratchDir(const std::string& name) { return m2dtest::FreshDir("tcsave", name).string(); }

inline std::string Quoted(const std::string& s) { return m2dtest::ShellQuoted(s); }

using CommandResult = m2dtest::CommandResult;
inline CommandResult Run(const std::string& command) { return m2dtest::RunCommand(command); }

inline std::string Trim(std::string s) { return m2dtest::TrimEnd(std::move(s)); }

// The timecode ffprobe reports on the first video stream; "" when none.
inline std::string FfprobeVideoTimecode(const std::string& path) { return m2dtest::ProbeVideoTimecode(path); }

// One line per video packet: its size and MD5, as ffmpeg copies them out of the file.
inline std::vector<std::string> VideoPacketHashes(const std::string& path) {
  return m2dtest::PacketHashes(path, "0:v:0");
}

// The movie at path opened as the translator opens it; null movie() when it could not be opened.
inline std::unique_ptr<MyMovie> Open(const std::string& path) {
  auto movie = std::make_unique<MyMovie>();
  const auto url = ns::NSURL::fileURLWithPath(path);
  if (url) movie->initWithURL(*url, true);
  return movie;
}

// The size of the first top-level atom of a type in a file; 0 when there is none.
inline std::uint64_t TopLevelAtomSize(const std::string& path, const std::string& type) {
  for (const m2dtest::TopAtom& a : m2dtest::TopLevelAtoms(path))
    if (a.type == type) return a.size;
  return 0;
}

}  // namespace written
