// Helpers for the writing tests: scratch folders in the build tree, running ffprobe and ffmpeg (the
// oracles) on written files, and every sample of a movie read back through the public calls.
#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/quicktime/api/movies.h"
#include "tests/support/ffmpeg_probes.h"
#include "tests/support/test_files.h"

namespace wtest {

using Bytes = std::vector<std::uint8_t>;

// The name must differ between tests that can run at the same time, since the folder is made
// afresh on each call.
inline std::string ScratchDir(const std::string& name) { return m2dtest::FreshDir("writer", name).string(); }

// The fixture folder comes from a macro that the build has to define.
inline std::string Fixture(const std::string& name) { return std::string(MOV2DPX_FIXTURE_DIR) + "/" + name; }

// Splits at newlines and keeps empty lines in the middle, but a final newline does not add an
// empty entry: "a\n\nb\n" gives "a", "" and "b", and empty text gives nothing.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a newline runs to the end of the text; start then becomes size + 1,
    // which ends the loop.
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Per-packet "size, md5" of one stream (its index in the file), copied out by ffmpeg.
inline std::vector<std::string> PacketHashes(const std::string& path, int stream) {
  // "0:" picks the first input in ffmpeg's stream notation, so stream 1 becomes "0:1".
  return m2dtest::PacketHashes(path, "0:" + std::to_string(stream));
}

// The decoded frames' hashes of the first video stream.
inline std::vector<std::string> DecodedFrameHashes(const std::string& path) {
  // The error output is thrown away, so a file that cannot be decoded shows up as missing hashes
  // and not as a message among them.
  const m2dtest::CommandResult r = m2dtest::RunCommand("ffmpeg -nostdin -v error -i " + m2dtest::ShellQuoted(path) +
                                                       " -map 0:v:0 -f framemd5 - 2>/dev/null");
  std::vector<std::string> out;
  // framemd5 starts its output with header lines marked '#'. Without them, one line is left per
  // decoded frame.
  for (const std::string& line : Lines(r.out))
    if (!line.empty() && line[0] != '#') out.push_back(line);
  return out;
}

// What ffmpeg says (warnings and errors) while decoding every stream of the file.
inline std::string DecodeComplaints(const std::string& path) {
  // Joins the error output to the captured text, since ffmpeg writes its warnings there. An empty
  // result means it had nothing to say; the decoded frames go to the null muxer.
  return m2dtest::RunCommand("ffmpeg -nostdin -hide_banner -v warning -i " + m2dtest::ShellQuoted(path) +
                             " -f null - 2>&1")
      .out;
}

// One entry per stream in the file's order, such as "video" then "audio".
inline std::vector<std::string> ProbeCodecTypes(const std::string& path) {
  return Lines(m2dtest::TrimEnd(m2dtest::RunCommand("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " +
                                                    m2dtest::ShellQuoted(path) + " 2>/dev/null")
                                    .out));
}

// One sample of a media as the public calls give it.
struct SampleRead {
  qt::OSErr status = qt::noErr;
  Bytes bytes;
  // -1 marks a time that was not found, as 0 is a real time.
  qt::TimeValue time = -1;
  qt::TimeValue duration = 0;
  long descriptionIndex = 0;
  short flags = 0;
};

// Sample numbers start at 1. GetMediaSample looks up by time and not by number, so the number is
// first turned into the sample's start time.
inline SampleRead ReadSample(qt::Media media, long sampleNumber) {
  SampleRead s;
  qt::TimeValue t = -1, d = 0;
  qt::SampleNumToMediaTime(media, sampleNumber, &t, &d);
  s.time = t;
  s.duration = d;
  qt::OwnedHandle h = qt::NewHandle(0);
  long size = 0;
  s.status = qt::GetMediaSample(media, h.get(), 0, &size, t, nullptr, nullptr, nullptr, &s.descriptionIndex, 0, nullptr,
                                &s.flags);
  // Copies the size the call reported. After a failure the bytes stay empty and status tells why.
  if (s.status == qt::noErr) s.bytes.assign(h->data(), h->data() + size);
  return s;
}

// A sample that cannot be read still adds an empty entry and the loop goes on, so sample n is
// always at index n - 1. Callers who need to tell an empty sample from a failed one pass
// firstError.
inline std::vector<Bytes> AllSamples(qt::Media media, qt::OSErr* firstError = nullptr) {
  std::vector<Bytes> out;
  if (firstError) *firstError = qt::noErr;
  const long n = qt::GetMediaSampleCount(media);
  for (long i = 1; i <= n; ++i) {
    SampleRead s = ReadSample(media, i);
    // Keeps the earliest failure; later ones do not replace it.
    if (s.status != qt::noErr && firstError && *firstError == qt::noErr) *firstError = s.status;
    out.push_back(std::move(s.bytes));
  }
  return out;
}

// Description indexes count from 1, as sample numbers do.
inline Bytes Description(qt::Media media, long index) {
  qt::OwnedHandle h = qt::NewHandle(0);
  qt::GetMediaSampleDescription(media, index, h.get());
  return Bytes(h->data(), h->data() + h->size());
}

// status may be left null by a test that looks at the movie alone.
inline qt::OwnedMovie OpenMovie(const std::string& path, qt::OSErr* status = nullptr) {
  qt::OwnedMovie m;
  const qt::OSErr e = qt::NewMovieFromFilePath(path, &m);
  if (status) *status = e;
  return m;
}

// Flattens a movie into path with the movie source's flags (movie atom first).
inline qt::OSErr Flatten(qt::Movie movie, const std::string& path, bool moovFirst = true,
                         qt::OSType creator = qt::FOUR_CHAR_CODE("TVOD")) {
  qt::OwnedHandle ref;
  qt::OSType refType = 0;
  qt::OSErr e = qt::QTNewDataReferenceFromFullPathCFString(path, qt::kQTNativeDefaultPathStyle, 0, &ref, &refType);
  if (e != qt::noErr) return e;
  long flags = qt::flattenAddMovieToDataFork;
  if (moovFirst) flags |= qt::flattenForceMovieResourceBeforeMovieData;
  // This call hands back a movie and not a status, so a null movie is the sign of failure. The
  // returned movie is released on leaving; the callers here want the file.
  qt::OwnedMovie flat =
      qt::FlattenMovieDataToDataRef(movie, flags, ref.get(), refType, creator, qt::smSystemScript,
                                    qt::createMovieFileDeleteCurFile | qt::createMovieFileDontCreateResFile);
  // Falls back to ioErr when no error was recorded, so a missing movie can never be reported as
  // noErr.
  if (!flat) return qt::GetMoviesError() != qt::noErr ? qt::GetMoviesError() : qt::ioErr;
  return qt::noErr;
}

// A description-only save (CreateMovieStorage + AddMovieToStorage + CloseMovieStorage).
inline qt::OSErr SaveReference(qt::Movie movie, const std::string& path,
                               qt::OSType creator = qt::FOUR_CHAR_CODE("TVOD")) {
  qt::OwnedHandle ref;
  qt::OSType refType = 0;
  qt::OSErr e = qt::QTNewDataReferenceFromFullPathCFString(path, qt::kQTNativeDefaultPathStyle, 0, &ref, &refType);
  if (e != qt::noErr) return e;
  qt::DataHandler dh;
  // An existing file at the path is to be replaced.
  e = qt::CreateMovieStorage(ref.get(), refType, creator, qt::smSystemScript, qt::createMovieFileDeleteCurFile, &dh,
                             nullptr);
  if (e != qt::noErr) return e;
  e = qt::AddMovieToStorage(movie, dh);
  // Closed even when the add failed, because the storage is open by then. The move gives the
  // handler up, so dh must not be used afterwards.
  const qt::OSErr closed = qt::CloseMovieStorage(std::move(dh));
  // The add's error comes first, as a failed close after it would hide the cause.
  return e != qt::noErr ? e : closed;
}

// UpdateMovieInStorage into the movie's own file.
inline qt::OSErr UpdateInPlace(qt::Movie movie) {
  qt::OwnedHandle ref;
  qt::OSType refType = 0;
  qt::OSErr e = qt::GetMovieDefaultDataRef(movie, &ref, &refType);
  if (e != qt::noErr) return e;
  // A movie that was not opened from anywhere has no file to update.
  if (!ref) return qt::paramErr;
  qt::DataHandler dh;
  // Opened for reading as well as writing, since the update works on a file that already holds the
  // movie.
  e = qt::OpenMovieStorage(ref.get(), refType, qt::kDataHCanRead | qt::kDataHCanWrite, &dh);
  if (e != qt::noErr) return e;
  e = qt::UpdateMovieInStorage(movie, dh);
  const qt::OSErr closed = qt::CloseMovieStorage(std::move(dh));
  return e != qt::noErr ? e : closed;
}

}  // namespace wtest
