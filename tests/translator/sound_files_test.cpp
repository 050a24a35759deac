// The movie's sound as Broadcast WAV files beside the frames, held against ffmpeg: every PCM form
// copied sample for sample (ffmpeg's decode of the movie's sound is the WAV's up to the sound's
// end, silence after it), the bext time reference of the first frame's timecode, the channel
// layout, and the placing of a track that starts later, ends sooner or starts earlier than the
// pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/fixture_facts.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"
#include "tests/translator/ffmpeg_oracle.h"
#include "tests/translator/translator_harness.h"
#include "translator/QTToDPXTranslator.h"
#include "translator/output_claims.h"
#include "translator/written_file_listener.h"

namespace {

namespace fs = std::filesystem;

std::string SoundFixture(const std::string& name) { return moviefacts::FixturePath("sound/" + name + ".mov"); }

struct Converted {
  fs::path dir;
  std::vector<std::string> paths;
  std::int16_t status = 0;
  std::string failure;
};

struct PathList : WrittenFileListener {
  std::vector<std::string> paths;
  void fileIsWhole(const std::string& path) override { paths.push_back(path); }
};

Converted Convert(const std::string& name, AudioOutput audio, const std::string& outName,
                  TranslationOptions options = {}, PathList* told = nullptr) {
  Converted c;
  c.dir = trtest::freshDir("sound_" + outName);
  options.audio = audio;
  QTToDPXTranslator tr;
  tr.setOptions(options);
  if (told) tr.setWrittenFileListener(told);
  tr.translateQtToDpx(SoundFixture(name), c.dir.string(), ".dpx", false, nullptr);
  c.status = tr.error();
  c.paths = tr.filePathsArray();
  c.paths.insert(c.paths.end(), tr.soundFilePaths().begin(), tr.soundFilePaths().end());
  c.failure = tr.failureReason();
  return c;
}

// ffmpeg's decode of the first sound stream of an input, as 64-bit float samples (every PCM form
// fits one exactly).
std::vector<double> Decoded(const std::string& path, const std::string& filter = "") {
  const auto r = oracle::Run("ffmpeg -nostdin -v error -i " + oracle::Quote(path) + " -map 0:a:0 " + filter +
                             " -f f64le -");
  EXPECT_EQ(r.status, 0) << path;
  std::vector<double> v(r.out.size() / sizeof(double));
  if (!v.empty()) std::memcpy(v.data(), r.out.data(), v.size() * sizeof(double));
  return v;
}

std::string Probe(const std::string& path, const std::string& entries) {
  const auto r = oracle::Run("ffprobe -v error -show_entries " + entries + " -of default=nw=1:nk=1 " +
                             oracle::Quote(path));
  EXPECT_EQ(r.status, 0) << path;
  return m2dtest::TrimEnd(r.out);
}

struct FormCase {
  const char* fixture;
  const char* wavCodec;  // as ffprobe names the WAV's samples
  int rate;
  friend void PrintTo(const FormCase& c, std::ostream* os) { *os << c.fixture; }
};

class SoundForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(SoundForms, CopiedSampleForSampleFromTheFirstFramesTimecode) {
  const FormCase& c = GetParam();
  const Converted out = Convert(c.fixture, AudioOutput::wav, c.fixture);
  ASSERT_EQ(out.status, 0) << out.failure;
  const std::string wav = (out.dir / (std::string(c.fixture) + "_A1.wav")).string();
  ASSERT_EQ(out.paths.size(), 25u);
  EXPECT_EQ(out.paths.back(), wav);
  EXPECT_EQ(Probe(wav, "stream=codec_name"), c.wavCodec);
  EXPECT_EQ(Probe(wav, "stream=channels"), "2");
  EXPECT_EQ(Probe(wav, "stream=channel_layout"), "stereo");
  // 01:00:00:00 at 24 fps: 86400 frames, an hour of samples.
  EXPECT_EQ(Probe(wav, "format_tags=time_reference"), std::to_string(3600LL * c.rate));

  const std::vector<double> movie = Decoded(SoundFixture(c.fixture));
  const std::vector<double> file = Decoded(wav);
  // The 24 frames last a second: the WAV holds a second of sound, the movie's own up to its end.
  ASSERT_EQ(file.size(), 2u * c.rate);
  ASSERT_LE(movie.size(), file.size());
  ASSERT_GT(movie.size(), file.size() / 2);
  EXPECT_TRUE(std::equal(movie.begin(), movie.end(), file.begin()));
  EXPECT_TRUE(std::all_of(file.begin() + static_cast<std::ptrdiff_t>(movie.size()), file.end(),
                          [](double s) { return s == 0.0; }));
}

INSTANTIATE_TEST_SUITE_P(EveryPcmForm, SoundForms,
                         ::testing::Values(FormCase{"twos", "pcm_s16le", 48000}, FormCase{"sowt", "pcm_s16le", 48000},
                                           FormCase{"in24le", "pcm_s24le", 48000},
                                           FormCase{"in24be", "pcm_s24le", 48000},
                                           FormCase{"in32", "pcm_s32le", 48000}, FormCase{"fl32", "pcm_f32le", 48000},
                                           FormCase{"fl64le", "pcm_f64le", 48000},
                                           FormCase{"raw8", "pcm_u8", 48000}, FormCase{"twos8", "pcm_u8", 48000},
                                           FormCase{"lpcm96k", "pcm_s24le", 96000}),
                         [](const auto& info) { return std::string(info.param.fixture); });

// The time reference counts the first frame's label as the timecode track counts it: 59.94
// drop-frame 01:00:00;00 is frame 215784 (four labels dropped a minute), 3.6 ms short of the hour;
// at 50 fps every label is a frame.
TEST(SoundTimeReference, CountedAsTheTimecodeTrackCountsItsLabels) {
  const struct {
    const char* fixture;
    const char* samples;
  } cases[] = {{"df5994", "172799827"}, {"fps50", "172800000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Converted out = Convert(c.fixture, AudioOutput::wav, c.fixture);
    ASSERT_EQ(out.status, 0) << out.failure;
    EXPECT_EQ(Probe((out.dir / (std::string(c.fixture) + "_A1.wav")).string(), "format_tags=time_reference"),
              c.samples);
  }
}

// The first sample of the click each placing fixture carries where frame 12 is shown.
std::ptrdiff_t FirstClick(const std::vector<double>& samples) {
  const auto at = std::find_if(samples.begin(), samples.end(), [](double s) { return std::fabs(s) > 0.5; });
  return at == samples.end() ? -1 : at - samples.begin();
}

TEST(SoundPlacing, AClickOnFrame12FallsOnSample24000) {
  for (const char* name : {"late", "short", "early"}) {
    SCOPED_TRACE(name);
    const Converted out = Convert(name, AudioOutput::wav, name);
    ASSERT_EQ(out.status, 0) << out.failure;
    const std::vector<double> file = Decoded((out.dir / (std::string(name) + "_A1.wav")).string());
    // 48 frames at 24 fps, mono: two seconds of samples whatever the track's own length.
    ASSERT_EQ(file.size(), 96000u);
    EXPECT_EQ(FirstClick(file), 12 * 2000);
    EXPECT_EQ(std::count_if(file.begin(), file.end(), [](double s) { return std::fabs(s) > 0.5; }), 10);
  }
}

TEST(SoundPlacing, TheFramesWrittenMoveTheStartAndTheTimeReference) {
  TranslationOptions options;
  options.plan.firstFrame = 12;
  options.plan.lastFrame = 23;
  const Converted out = Convert("late", AudioOutput::wav, "late_range", options);
  ASSERT_EQ(out.status, 0) << out.failure;
  const std::string wav = (out.dir / "late_A1.wav").string();
  const std::vector<double> file = Decoded(wav);
  // Frames 12 to 23: half a second, the click at its start.
  ASSERT_EQ(file.size(), 24000u);
  EXPECT_EQ(FirstClick(file), 0);
  // 01:00:00:12: 86412 frames of 2000 samples.
  EXPECT_EQ(Probe(wav, "format_tags=time_reference"), "172824000");
}

// Two movies of one stem into one folder in one run: frames numbered apart still share the WAV
// names, which the second may not take (the run's claims), as it may not take the frames.
TEST(SoundClaims, TheWavFilesAreTheMoviesClaimsAsTheFramesAre) {
  const fs::path dir = trtest::freshDir("sound_claims");
  for (const char* d : {"A", "B"}) {
    fs::create_directories(dir / d);
    fs::copy_file(SoundFixture("late"), dir / d / "late.mov", fs::copy_options::overwrite_existing);
  }
  const std::string a = (dir / "A" / "late.mov").string();
  const std::string b = (dir / "B" / "late.mov").string();
  const std::string out = (dir / "out").string();
  const struct {
    const char* name;
    AudioOutput audio;
    std::int32_t first;  // the second movie's frames: first to first + 23
    std::string failure;
  } cases[] = {
      {"frames apart, the same WAV file", AudioOutput::wav, 24,
       "its WAV files would replace those written for " + a + " in this run (" + out + "/late_A1.wav); nothing written"},
      {"the same frames", AudioOutput::wav, 0,
       "its DPX files would replace those written for " + a + " in this run (" + out +
           "/late_00000.dpx); nothing written"},
      {"frames and WAV files apart", AudioOutput::mono, 24, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out);
    fs::create_directories(out);
    translator::OutputClaims claims;
    auto convert = [&](const std::string& movie, AudioOutput audio, std::int32_t first) {
      TranslationOptions options;
      options.audio = audio;
      options.plan.firstFrame = first;
      options.plan.lastFrame = first + 23;
      QTToDPXTranslator tr;
      tr.setOptions(options);
      tr.setOutputClaims(&claims);
      tr.translateQtToDpx(movie, out, ".dpx", false, nullptr);
      return std::make_pair(tr.error(), tr.failureReason());
    };
    ASSERT_EQ(convert(a, AudioOutput::wav, 0).first, 0);
    const auto [status, failure] = convert(b, c.audio, c.first);
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(status, c.failure.empty() ? 0 : qt::dupFNErr);
    // The first movie's sound is its own: its frames 0 to 23 hold the click of frame 12.
    const std::vector<double> file = Decoded(out + "/late_A1.wav");
    ASSERT_EQ(file.size(), 48000u);
    EXPECT_EQ(FirstClick(file), 12 * 2000);
    EXPECT_EQ(trtest::entries(out).size(), c.failure.empty() ? 24u + 24u + 1u + 1u : 24u + 1u);
  }
}

// --no-clobber across runs (a cluster's tasks cannot see each other's claims): a WAV file there
// that another movie wrote, read by its bext description, or that is none of ours stops the movie
// before anything is written; the movie's own WAV files from an earlier run are replaced.
TEST(SoundNoClobber, AWavFileThereOfAnotherMovieIsNotReplaced) {
  const fs::path dir = trtest::freshDir("sound_no_clobber");
  fs::create_directories(dir / "A");
  fs::create_directories(dir / "B");
  const std::string a = (dir / "A" / "late.mov").string();
  const std::string b = (dir / "B" / "late.qt").string();  // the same stem, another movie
  fs::copy_file(SoundFixture("late"), a, fs::copy_options::overwrite_existing);
  fs::copy_file(SoundFixture("late"), b, fs::copy_options::overwrite_existing);
  const fs::path out = dir / "out";
  const fs::path wav = out / "late_A1.wav";
  const struct {
    const char* name;
    void (*prepare)(const fs::path& wav);  // what is made of the first movie's WAV file
    bool other;                             // the second run's movie is late.qt
    AudioOutput audio;
    const char* what;  // why it is refused; "" when it is written
  } cases[] = {
      {"another movie's WAV file", nullptr, true, AudioOutput::wav, "written for late.mov"},
      {"its data cut short (a run killed)", [](const fs::path& w) { fs::resize_file(w, 2000); }, true,
       AudioOutput::wav, "written for late.mov"},
      {"the movie's own", nullptr, false, AudioOutput::wav, ""},
      {"another movie, files of other names", nullptr, true, AudioOutput::mono, ""},
      {"not a WAV file", [](const fs::path& w) { std::ofstream(w, std::ios::trunc) << "notes"; }, false,
       AudioOutput::wav, "not a WAV file"},
      {"a WAV file without bext",
       [](const fs::path& w) {
         EXPECT_EQ(oracle::Run("ffmpeg -nostdin -v error -y -f lavfi -i sine=d=0.1 " + oracle::Quote(w.string())).status,
                   0);
       },
       false, AudioOutput::wav, "a WAV file that names no movie"},
      {"a folder",
       [](const fs::path& w) {
         fs::remove(w);
         fs::create_directory(w);
       },
       false, AudioOutput::wav, "not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out);
    fs::create_directories(out);
    auto convert = [&](const std::string& movie, AudioOutput audio, std::int32_t first) {
      TranslationOptions options;
      options.audio = audio;
      options.noClobber = true;
      options.plan.firstFrame = first;
      options.plan.lastFrame = first + 23;
      QTToDPXTranslator tr;
      tr.setOptions(options);
      tr.translateQtToDpx(movie, out.string(), ".dpx", false, nullptr);
      return std::make_pair(tr.error(), tr.failureReason());
    };
    ASSERT_EQ(convert(a, AudioOutput::wav, 0).first, 0);
    if (c.prepare) c.prepare(wav);
    const bool folder = fs::is_directory(wav);
    const std::string before = folder ? "" : m2dtest::ReadFileText(wav);
    // Frames 24 to 47: no frame there to stop it, only the sound.
    const auto [status, failure] = convert(c.other ? b : a, c.audio, 24);
    if (*c.what == '\0') {
      EXPECT_EQ(status, 0) << failure;
      EXPECT_TRUE(fs::exists(out / "late_00047.dpx"));
      continue;
    }
    EXPECT_EQ(status, qt::dupFNErr);
    EXPECT_EQ(failure, "its WAV files would replace " + wav.string() + " (" + c.what +
                           ") (--no-clobber); nothing written");
    EXPECT_FALSE(fs::exists(out / "late_00024.dpx"));
    EXPECT_EQ(folder ? "" : m2dtest::ReadFileText(wav), before);
  }
}

TEST(SoundChannels, MonoWritesAFilePerChannelNamedInItsDescription) {
  const Converted out = Convert("six", AudioOutput::mono, "six_mono");
  ASSERT_EQ(out.status, 0) << out.failure;
  const char* names[] = {"L", "R", "C", "LFE", "Ls", "Rs"};
  const char* speakers[] = {"1 channels (FL)", "1 channels (FR)", "mono", "1 channels (LFE)", "1 channels (BL)",
                            "1 channels (BR)"};
  for (int c = 0; c < 6; ++c) {
    SCOPED_TRACE(c);
    const std::string wav = (out.dir / ("six_A1_C" + std::to_string(c + 1) + ".wav")).string();
    EXPECT_EQ(Probe(wav, "format_tags=comment"),
              "six.mov sound track 1 channel " + std::to_string(c + 1) + " (" + names[c] + ")");
    EXPECT_EQ(Probe(wav, "stream=channel_layout"), speakers[c]);
    const std::vector<double> movie = Decoded(SoundFixture("six"), "-af " + oracle::Quote("pan=mono|c0=c" + std::to_string(c)));
    const std::vector<double> file = Decoded(wav);
    ASSERT_LE(movie.size(), file.size());
    EXPECT_TRUE(std::equal(movie.begin(), movie.end(), file.begin()));
  }
  const Converted whole = Convert("six", AudioOutput::wav, "six_wav");
  ASSERT_EQ(whole.status, 0) << whole.failure;
  EXPECT_EQ(Probe((whole.dir / "six_A1.wav").string(), "stream=channel_layout"), "5.1");
}

TEST(SoundNote, AMovieWithSoundLeftOutSaysSoOnce) {
  m2dtest::LogCapture log;
  const Converted out = Convert("sowt", AudioOutput::none, "sowt_none");
  ASSERT_EQ(out.status, 0);
  EXPECT_EQ(out.paths.size(), 24u);
  EXPECT_FALSE(fs::exists(out.dir / "sowt_A1.wav"));
  EXPECT_EQ(std::count_if(log.messages.begin(), log.messages.end(),
                          [](const std::string& m) {
                            return m.find("sowt.mov: 1 sound track not written (--audio wav)") != std::string::npos;
                          }),
            1);
}

TEST(SoundNote, ADryRunNamesTheWavFiles) {
  TranslationOptions options;
  options.dryRun = true;
  PathList told;
  const Converted out = Convert("six", AudioOutput::mono, "six_dry", options, &told);
  ASSERT_EQ(out.status, 0);
  ASSERT_EQ(told.paths.size(), 30u);
  EXPECT_EQ(told.paths[24], (out.dir / "six_A1_C1.wav").string());
  EXPECT_EQ(told.paths[29], (out.dir / "six_A1_C6.wav").string());
  EXPECT_FALSE(fs::exists(told.paths[24]));
}

}  // namespace

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SoundManifest, TheWavFilesHaveTheirLinesAfterTheFrames) {
  TranslationOptions options;
  options.checksum = digest::Algorithm::md5;
  const Converted out = Convert("six", AudioOutput::mono, "six_md5", options);
  ASSERT_EQ(out.status, 0) << out.failure;
  const std::string manifest = ReadAll(out.dir / "six.md5");
  EXPECT_NE(manifest.find("  six_00023.dpx\n"), std::string::npos);
  EXPECT_LT(manifest.find("  six_00023.dpx\n"), manifest.find("  six_A1_C1.wav\n"));
  EXPECT_NE(manifest.find("  six_A1_C6.wav\n"), std::string::npos);
  const auto check = oracle::Run("cd " + oracle::Quote(out.dir.string()) + " && md5sum -c --quiet six.md5 2>&1");
  EXPECT_EQ(check.status, 0) << check.out;
}

TEST(SoundWriters, WrittenBesideTheFramesTheSameFiles) {
  TranslationOptions options;
  options.workers = 4;
  options.checksum = digest::Algorithm::sha256;
  const Converted many = Convert("late", AudioOutput::mono, "late_j4", options);
  ASSERT_EQ(many.status, 0) << many.failure;
  ASSERT_EQ(many.paths.size(), 49u);
  EXPECT_EQ(many.paths.back(), (many.dir / "late_A1_C1.wav").string());
  const Converted one = Convert("late", AudioOutput::mono, "late_j1");
  ASSERT_EQ(one.status, 0) << one.failure;
  const std::string a = ReadAll(many.dir / "late_A1_C1.wav");
  const std::string b = ReadAll(one.dir / "late_A1_C1.wav");
  // The bext date and time may differ by a second; every other byte is the same.
  ASSERT_EQ(a.size(), b.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
  EXPECT_LE(differing, 18u);
  const auto check = oracle::Run("cd " + oracle::Quote(many.dir.string()) + " && sha256sum -c --quiet late.sha256 2>&1");
  EXPECT_EQ(check.status, 0) << check.out;
}

}  // namespace

#include "translator/sequence_verify.h"

namespace {

std::vector<translator::Fault> VerifyAudio(const fs::path& dir, const std::string& fixture, AudioOutput audio,
                                           translator::VerifyResult* result) {
  translator::VerifyOptions options;
  options.audio = audio;
  std::vector<translator::Fault> faults;
  *result = translator::VerifySequence(SoundFixture(fixture), dir.string(), options,
                                       [&](const translator::Fault& f) { faults.push_back(f); });
  return faults;
}

TEST(SoundVerify, FindsOneChangedSampleAMissingFileAndAnotherLength) {
  const Converted out = Convert("in24le", AudioOutput::wav, "in24le_verify");
  ASSERT_EQ(out.status, 0) << out.failure;
  translator::VerifyResult result;
  EXPECT_TRUE(VerifyAudio(out.dir, "in24le", AudioOutput::wav, &result).empty());
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.soundFilesChecked, 1);

  // One byte of the second channel's sample of frame 24000 (the data chunk is the file's end).
  const fs::path wav = out.dir / "in24le_A1.wav";
  const std::uintmax_t size = fs::file_size(wav);
  const std::uintmax_t at = size - 48000 * 6 + 24000 * 6 + 4;
  {
    std::fstream f(wav, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(static_cast<std::streamoff>(at));
    const char c = static_cast<char>(f.get() ^ 0x01);
    f.seekp(static_cast<std::streamoff>(at));
    f.put(c);
  }
  auto faults = VerifyAudio(out.dir, "in24le", AudioOutput::wav, &result);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].kind, translator::FaultKind::changedPayload);
  EXPECT_EQ(faults[0].path, wav.string());
  EXPECT_EQ(faults[0].detail, "sound frame 24000 (channel 2) is not the movie's");
  EXPECT_FALSE(result.ok());

  fs::resize_file(wav, size - 6);
  faults = VerifyAudio(out.dir, "in24le", AudioOutput::wav, &result);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].kind, translator::FaultKind::changedPayload);
  EXPECT_NE(faults[0].detail.find("runs past the file's end"), std::string::npos) << faults[0].detail;

  // Files of another mode than the conversion's are missing.
  faults = VerifyAudio(out.dir, "in24le", AudioOutput::mono, &result);
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_EQ(faults[0].kind, translator::FaultKind::missing);
  EXPECT_EQ(faults[1].path, (out.dir / "in24le_A1_C2.wav").string());
}

}  // namespace
