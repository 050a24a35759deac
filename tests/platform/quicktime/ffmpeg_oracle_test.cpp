// Every ffmpeg-made fixture read through the movie services and held against what ffprobe and
// ffmpeg say of it: tracks, media types, sample counts, time scales, durations, codec, frame size,
// every sample's bytes (framemd5 with stream copy, or the bytes at ffprobe's packet positions),
// every video sample's movie time through the edit list, and the timecode track's start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/quicktime/api/movies.h"
#include "platform/quicktime/atoms/atom.h"
#include "tests/support/fixture_facts.h"
#include "tests/support/md5.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

using Streams = std::map<std::string, std::string>;

// The fixtures of tests/fixtures/make_ffmpeg_fixtures.sh; a fixture missing from this list fails
// the coverage test below.
const std::vector<std::string> kFixtures = {
    "r10k_24_tc",     "r10k_24_notc",   "r10k_12",        "r10k_15",        "r10k_30",           "r10k_50",
    "r10k_60",        "r10k_23976",     "r210_25_tc",     "v210_2997df_tc", "v210_2997df_10min", "r10k_2997ndf_tc",
    "prores_25",      "mjpeg_23976",    "r10k_5994df_tc", "audio_first",    "faststart",         "interlaced",
    "colr_gama_pasp", "closed_caption", "empty_edit",     "r10k_24_100",    "r10k_24_wrap",      "r10k_2997df_wrap",
    // Rates, fields and aspect of R10k movies; the uncompressed codecs of the DPX header tests.
    "r10k_25_tc", "r10k_2997df_tc", "r10k_pasp", "r10k_fields", "r210_320", "r210_360", "avrp_360", "raw_2vuy",
    "raw_rgb24", "raw_rgba", "raw_abgr", "raw_b48r", "raw_b16g", "v408", "v410", "v308", "raw_b64a",
    "frag_r10k_24_tc", "frag_moof_base",
    // Checksum manifests and verify.
    "r10k_2997df_40",
    // B-frames: composition offsets in ctts (unsigned or signed) and in fragments' runs.
    "h264_bframes", "h264_negcts", "frag_h264_bframes",
    // A reel named in the timecode track's description.
    "r10k_24_reel",
};

struct FrameLine {
  std::int64_t pts = 0;
  std::size_t size = 0;
  std::string md5;
};

// framemd5 lines: stream, dts, pts, duration, size, hash.
std::vector<FrameLine> FrameMd5(const std::string& name, int stream) {
  std::vector<FrameLine> out;
  std::ifstream in(moviefacts::FixturePath(name + ".s" + std::to_string(stream) + ".framemd5"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, ',')) {
      const auto b = cell.find_first_not_of(' ');
      f.push_back(b == std::string::npos ? "" : cell.substr(b));
    }
    if (f.size() < 6) continue;
    out.push_back({std::stoll(f[2]), std::stoul(f[4]), f[5]});
  }
  return out;
}

std::string Value(const Streams& s, int i, const std::string& key) {
  return moviefacts::StreamValue(s, i, key).value_or("");
}

qt::OSType ExpectedMediaType(const std::string& codecType, const std::string& tag) {
  if (codecType == "video") return qt::VideoMediaType;
  if (codecType == "audio") return qt::SoundMediaType;
  if (codecType == "subtitle") return qt::ClosedCaptionMediaType;
  if (tag == "tmcd") return qt::TimeCodeMediaType;
  return 0;
}

std::string FourCC(qt::OSType t) { return qt::engine::FourCCText(t); }

std::string TimecodeText(qt::Media media, qt::TimeValue at) {
  qt::MediaHandler mh = qt::GetMediaHandler(media);
  long frame = 0;
  qt::TimeCodeDef def{};
  qt::TimeCodeRecord rec{};
  if (qt::TCGetTimeCodeAtTime(mh, at, &frame, &def, &rec, nullptr) != qt::noErr)
    return "error: " + qt::GetMoviesErrorText();
  unsigned char text[32] = {};
  if (qt::TCTimeCodeToString(mh, &def, &rec, text) != qt::noErr) return "error: " + qt::GetMoviesErrorText();
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// All sample bytes of a media, in sample order, read through GetMediaSample at each sample's time.
std::vector<std::vector<std::uint8_t>> AllSamples(qt::Media media) {
  std::vector<std::vector<std::uint8_t>> out;
  qt::OwnedHandle data = qt::NewHandle(0);
  const long n = qt::GetMediaSampleCount(media);
  for (long k = 1; k <= n; ++k) {
    qt::TimeValue t = -1, d = 0;
    qt::SampleNumToMediaTime(media, k, &t, &d);
    EXPECT_EQ(qt::GetMoviesError(), qt::noErr) << "sample " << k;
    long size = 0, index = 0;
    qt::TimeValue st = -1;
    const qt::OSErr e =
        qt::GetMediaSample(media, data.get(), 0, &size, t, &st, nullptr, nullptr, &index, 1, nullptr, nullptr);
    EXPECT_EQ(e, qt::noErr) << "sample " << k << ": " << qt::GetMoviesErrorText();
    if (e != qt::noErr) return out;
    // A zero-duration run shares one time: GetMediaSample gives the first of them.
    if (d > 0) {
      EXPECT_EQ(st, t) << "sample " << k;
    }
    out.emplace_back(data->data(), data->data() + size);
  }
  return out;
}

class FfmpegOracle : public testing::TestWithParam<std::string> {};

TEST_P(FfmpegOracle, MovieServicesAgreeWithFfprobeAndFfmpeg) {
  const std::string& name = GetParam();
  const std::string path = moviefacts::FixturePath(name + ".mov");
  ASSERT_TRUE(fs::exists(path)) << path << " (run tests/fixtures/make_ffmpeg_fixtures.sh)";
  const Streams streams = moviefacts::Streams(name);
  ASSERT_FALSE(streams.empty());
  const std::vector<std::uint8_t> file = m2dtest::ReadFileBytes(path);

  qt::OwnedMovie movie;
  ASSERT_EQ(qt::NewMovieFromFilePath(path, &movie), qt::noErr) << qt::GetMoviesErrorText();
  int streamCount = 0;
  while (moviefacts::StreamValue(streams, streamCount, "codec_type")) ++streamCount;
  ASSERT_EQ(qt::GetMovieTrackCount(movie.get()), streamCount);
  const qt::TimeScale movieScale = qt::GetMovieTimeScale(movie.get());
  ASSERT_GT(movieScale, 0);

  bool fragmented = false;
  for (const m2dtest::TopAtom& a : m2dtest::TopLevelAtoms(path)) fragmented = fragmented || a.type == "moof";
  std::string timecodeTag;
  std::vector<qt::TimeValue> frameTimes;  // movie time of each video sample, from the walk
  qt::Track timecodeTrack = nullptr;
  for (int i = 0; i < streamCount; ++i) {
    SCOPED_TRACE("stream " + std::to_string(i));
    const std::string codecType = Value(streams, i, "codec_type");
    const std::string tag = Value(streams, i, "codec_tag_string");
    qt::Track track = qt::GetMovieIndTrack(movie.get(), i + 1);
    ASSERT_NE(track, nullptr);
    qt::Media media = qt::GetTrackMedia(track);
    ASSERT_NE(media, nullptr);
    qt::OSType type = 0;
    qt::GetMediaHandlerDescription(media, &type, nullptr, nullptr);
    EXPECT_EQ(FourCC(type), FourCC(ExpectedMediaType(codecType, tag)));

    // ffprobe's nb_frames counts a fragmented movie's movie atom alone; the packets it lists are all
    // (elsewhere they can be fewer: sound samples travel a thousand to a packet).
    if (fragmented) {
      EXPECT_EQ(static_cast<std::size_t>(qt::GetMediaSampleCount(media)), moviefacts::Packets(name, i).size());
    } else {
      EXPECT_EQ(std::to_string(qt::GetMediaSampleCount(media)), Value(streams, i, "nb_frames"));
    }
    EXPECT_EQ("1/" + std::to_string(qt::GetMediaTimeScale(media)), Value(streams, i, "time_base"));
    EXPECT_EQ(std::to_string(qt::GetMediaDuration(media)), Value(streams, i, "duration_ts"));

    qt::OwnedHandle desc = qt::NewHandle(0);
    qt::GetMediaSampleDescription(media, 1, desc.get());
    ASSERT_EQ(qt::GetMoviesError(), qt::noErr) << qt::GetMoviesErrorText();
    ASSERT_GE(desc->size(), sizeof(qt::SampleDescription));
    qt::SampleDescription head;
    std::memcpy(&head, desc->data(), sizeof head);
    EXPECT_EQ(FourCC(head.dataFormat), tag);
    if (type == qt::VideoMediaType) {
      ASSERT_GE(desc->size(), sizeof(qt::ImageDescription));
      qt::ImageDescription id;
      std::memcpy(&id, desc->data(), sizeof id);
      EXPECT_EQ(std::to_string(id.width), Value(streams, i, "width"));
      EXPECT_EQ(std::to_string(id.height), Value(streams, i, "height"));
    }

    // Every sample's bytes: ffmpeg's packet hashes for audio and video, where ffprobe says the
    // packet lies for the other streams.
    const auto samples = AllSamples(media);
    ASSERT_EQ(static_cast<long>(samples.size()), qt::GetMediaSampleCount(media));
    if (codecType == "video") {
      const auto lines = FrameMd5(name, i);
      ASSERT_EQ(lines.size(), samples.size());
      for (std::size_t k = 0; k < lines.size(); ++k) {
        ASSERT_EQ(samples[k].size(), lines[k].size) << "sample " << k + 1;
        ASSERT_EQ(m2dtest::Md5Hex(samples[k]), lines[k].md5) << "sample " << k + 1;
      }
      // Each sample shows at ffmpeg's presentation time, through the edit list, in movie time; the
      // walk meets them in presentation order (B-frames are stored in another).
      const qt::TimeScale mediaScale = qt::GetMediaTimeScale(media);
      const qt::OSType vide = qt::VideoMediaType;
      std::vector<std::int64_t> shown;
      for (const FrameLine& l : lines) shown.push_back(l.pts);
      std::sort(shown.begin(), shown.end());
      qt::TimeValue t = 0;
      short flags = qt::nextTimeMediaSample | qt::nextTimeEdgeOK;
      for (std::size_t k = 0; k < lines.size(); ++k) {
        qt::TimeValue next = -1, dur = 0;
        qt::GetMovieNextInterestingTime(movie.get(), flags, 1, &vide, t, 0x10000, &next, &dur);
        ASSERT_EQ(qt::GetMoviesError(), qt::noErr);
        const double want = static_cast<double>(shown[k]) * movieScale / mediaScale;
        ASSERT_LE(std::fabs(next - want), 1.0) << "sample " << k + 1 << " at " << next << ", ffmpeg " << want;
        EXPECT_GT(dur, 0);
        t = next;
        frameTimes.push_back(next);
        flags = qt::nextTimeMediaSample;
      }
      qt::TimeValue after = 0;
      qt::GetMovieNextInterestingTime(movie.get(), flags, 1, &vide, t, 0x10000, &after, nullptr);
      EXPECT_EQ(after, -1) << "a sample after the last";
      EXPECT_EQ(qt::GetMoviesError(), qt::noErr) << "the end of the walk is not an error";
    } else if (codecType == "audio") {
      // Audio samples are single audio frames; ffmpeg's packets group them. The bytes in order,
      // cut at ffmpeg's packet sizes, hash the same.
      std::vector<std::uint8_t> all;
      for (const auto& s : samples) all.insert(all.end(), s.begin(), s.end());
      std::size_t at = 0;
      for (const FrameLine& l : FrameMd5(name, i)) {
        ASSERT_LE(at + l.size, all.size());
        ASSERT_EQ(m2dtest::Md5Hex(std::span(all).subspan(at, l.size)), l.md5) << "packet at byte " << at;
        at += l.size;
      }
      EXPECT_EQ(at, all.size());
    } else {
      // Where ffprobe found each packet, the sample's bytes are. ffmpeg hands a c608 sample on as
      // cc_data triplets (a marker byte before each pair of the cdat atom's payload), so its size
      // there is 3/2 of the payload.
      const auto packets = moviefacts::Packets(name, i);
      ASSERT_EQ(packets.size(), samples.size());
      for (std::size_t k = 0; k < packets.size(); ++k) {
        const std::size_t n = samples[k].size();
        ASSERT_LE(packets[k].pos + n, file.size());
        EXPECT_EQ(samples[k], std::vector<std::uint8_t>(file.begin() + static_cast<long>(packets[k].pos),
                                                        file.begin() + static_cast<long>(packets[k].pos + n)))
            << "sample " << k + 1;
        if (tag == "c608") {
          ASSERT_GE(n, 8u);
          EXPECT_EQ(packets[k].size, (n - 8) / 2 * 3) << "sample " << k + 1;
        } else {
          EXPECT_EQ(packets[k].size, n) << "sample " << k + 1;
        }
      }
    }

    if (type == qt::TimeCodeMediaType) {
      timecodeTrack = track;
      timecodeTag = Value(streams, i, "tags_timecode");
      EXPECT_FALSE(timecodeTag.empty());
      EXPECT_EQ(TimecodeText(media, 0), timecodeTag);
      // The reel ffprobe reads from the description's user data, or none.
      qt::OwnedHandle desc = qt::NewHandle(0);
      qt::GetMediaSampleDescription(media, 1, desc.get());
      std::string reel;
      ASSERT_EQ(qt::TCGetSourceName(desc.get(), &reel), qt::noErr);
      EXPECT_EQ(reel, Value(streams, i, "tags_reel_name"));
    }
  }
  // ffprobe reports a movie's timecode on its video stream too: present exactly when a timecode
  // track is.
  const int v = moviefacts::VideoStreamIndex(streams);
  ASSERT_GE(v, 0);
  EXPECT_EQ(Value(streams, v, "tags_timecode"), timecodeTag);

  // Every video frame's timecode, through the timecode track's edits at the frame's movie time,
  // is ffprobe's start label counted on frame by frame (SMPTE drop-frame labels skipped).
  if (timecodeTrack) {
    qt::Media tc = qt::GetTrackMedia(timecodeTrack);
    qt::TimeCodeDef def{};
    long first = 0;
    ASSERT_EQ(qt::TCGetTimeCodeAtTime(qt::GetMediaHandler(tc), 0, &first, &def, nullptr, nullptr), qt::noErr);
    const bool drop = (def.flags & qt::tcDropFrame) != 0;
    moviefacts::Label label = moviefacts::ParseLabel(timecodeTag);
    // Without the 24-hour flag (ffmpeg never sets it) the track's hours count on past midnight.
    const int hoursPerDay = (def.flags & qt::tc24HourMax) != 0 ? 0 : 24;
    int days = 0;
    for (std::size_t k = 0; k < frameTimes.size(); ++k) {
      // A fragmented movie's timecode track holds one sample lasting a frame or nothing: past its
      // end the track shows no timecode (the movie source counts on there).
      if (frameTimes[k] >= qt::GetTrackDuration(timecodeTrack)) break;
      const qt::TimeValue mediaTime = qt::TrackTimeToMediaTime(frameTimes[k], timecodeTrack);
      ASSERT_GE(mediaTime, 0) << "frame " << k;
      char want[16];
      std::snprintf(want, sizeof want, "%02d:%02d:%02d%c%02d", label.h + days * hoursPerDay, label.m, label.s,
                    drop ? ';' : ':', label.f);
      ASSERT_EQ(TimecodeText(tc, mediaTime), want) << "frame " << k;
      const int hour = label.h;
      moviefacts::Advance(label, def.numFrames, drop ? def.numFrames / 15 : 0);
      if (label.h < hour) ++days;
    }
  }

  // The movie's duration, in seconds, as ffprobe gives the file's.
  std::ifstream format(moviefacts::FixturePath(name + ".format"));
  std::string line;
  double seconds = -1;
  while (std::getline(format, line))
    if (line.rfind("format_duration=", 0) == 0) seconds = std::stod(line.substr(17, line.size() - 18));
  ASSERT_GE(seconds, 0);
  EXPECT_NEAR(static_cast<double>(qt::GetMovieDuration(movie.get())) / movieScale, seconds, 0.0015);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FfmpegOracle, testing::ValuesIn(kFixtures),
                         [](const testing::TestParamInfo<std::string>& i) { return i.param; });

// A fixture the script makes but the table above does not hold would go unchecked.
TEST(FfmpegOracleCoverage, EveryFixtureMovieIsInTheTable) {
  const std::set<std::string> listed(kFixtures.begin(), kFixtures.end());
  int movies = 0;
  for (const auto& e : fs::directory_iterator(MOV2DPX_FIXTURE_DIR)) {
    if (e.path().extension() != ".mov") continue;
    ++movies;
    EXPECT_TRUE(listed.count(e.path().stem().string())) << e.path().filename() << " is not checked";
  }
  EXPECT_GE(movies, static_cast<int>(kFixtures.size()));
}

}  // namespace
