// The Broadcast WAV writer and its chunks, read back by ffprobe and ffmpeg: the format chunk of
// each form, bext's time reference and description, RF64 past the RIFF limit, the time reference
// of a timecode.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/broadcast_chunks.h"
#include "audio/wav_writer.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

// Writes WAV files with known samples and reads them back as plain bytes, through ffprobe and
// ffmpeg, and through ReadWavFile. Write takes a file through the writer's whole course, open,
// append in pieces, finish, and checks on the way that the file appears only at the end and that
// the observer saw the same bytes. The tests of the chunk bodies and of SamplesSinceMidnight need
// no file. The reader's test damages copies of one good file and expects a particular message for
// each. ffprobe and ffmpeg must be on the path.
std::vector<std::uint8_t> FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The output options drop section wrappers and key names, so asking for a single entry gives its
// bare value, ready to compare.
std::string Probe(const fs::path& path, const std::string& entries) {
  const auto r = m2dtest::RunCommand("ffprobe -v error -show_entries " + entries + " -of default=nw=1:nk=1 " +
                                     m2dtest::ShellQuoted(path.string()));
  EXPECT_EQ(r.status, 0) << path;
  return m2dtest::TrimEnd(r.out);
}

// Asking for the raw format that matches the file's own samples makes ffmpeg's output comparable
// byte for byte with what was written.
std::string Decoded(const fs::path& path, const char* format) {
  const auto r = m2dtest::RunCommand("ffmpeg -nostdin -v error -i " + m2dtest::ShellQuoted(path.string()) +
                                     " -f " + format + " -");
  EXPECT_EQ(r.status, 0) << path;
  // Not trimmed as in Probe: these are samples, and a last byte that looks like a newline belongs
  // to them.
  return r.out;
}

// A writer's file of `frames`, given in pieces of three frames.
fs::path Write(const fs::path& path, const audio::WavFormat& format, const std::vector<std::uint8_t>& frames,
               std::uint64_t rf64Above = audio::kRiffSizeLimit, bool* rf64 = nullptr) {
  audio::BroadcastFacts facts;
  facts.description = "clip.mov sound track 1";
  facts.date = "2027-01-02";
  facts.time = "12:34:56";
  // Wider than 32 bits, so a writer or reader that loses the upper half of the time reference is
  // caught.
  facts.timeReference = 0x1'2345'6789ull;
  facts.timecodeRateNumerator = 24;
  const std::vector<audio::WavChunk> chunks = {{{'b', 'e', 'x', 't'}, audio::BextChunkBody(facts)},
                                               {{'i', 'X', 'M', 'L'}, audio::IxmlChunkBody(facts, format.channels)}};
  audio::WavWriter w;
  std::vector<std::uint8_t> observed;
  // The number of frames is announced here, before any sample is written, and the appended pieces
  // have to add up to it.
  EXPECT_TRUE(w.open(path.string(), format, chunks, frames.size() / format.bytesPerFrame(), rf64Above,
                     [&](std::span<const std::uint8_t> b) { observed.insert(observed.end(), b.begin(), b.end()); }));
  // Pieces hold whole frames. For 101 frames that is 33 pieces of three and a last one of two,
  // which the std::min below cuts to size.
  const std::size_t piece = 3 * format.bytesPerFrame();
  for (std::size_t at = 0; at < frames.size(); at += piece)
    EXPECT_TRUE(w.append({frames.data() + at, std::min(piece, frames.size() - at)}));
  EXPECT_FALSE(fs::exists(path));  // whole or not at all
  EXPECT_TRUE(w.finish());
  if (rf64) *rf64 = w.isRf64();
  // The observer saw the file as it is, in order.
  EXPECT_EQ(observed, FileBytes(path));
  return path;
}

std::vector<std::uint8_t> Ramp(std::size_t n) {
  std::vector<std::uint8_t> b(n);
  // Starts 3, 10, 17 and repeats only after 256 bytes, as 7 and 256 share no factor. Neighbouring
  // bytes always differ, so samples swapped or shifted by a byte do not compare equal.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return b;
}

struct FormatCase {
  const char* name;
  // Written in the rows as bits, kind and big-endian flag, then channels, sample rate and speaker
  // mask.
  audio::WavFormat format;
  const char* codec;   // ffprobe's name of the samples
  const char* raw;     // ffmpeg's raw format of the same samples
  const char* layout;  // ffprobe's channel layout
};

TEST(WavWriter, EveryFormReadsBackUnchanged) {
  using audio::SampleKind;
  const FormatCase cases[] = {
      {"s16 stereo", {{16, SampleKind::signedInteger, false}, 2, 48000, 0x3}, "pcm_s16le", "s16le", "stereo"},
      {"u8 mono", {{8, SampleKind::unsignedInteger, false}, 1, 44100, 0x4}, "pcm_u8", "u8", "mono"},
      // Speakers not known: the plain tag, which tells none.
      {"s16 unplaced", {{16, SampleKind::signedInteger, false}, 2, 48000, 0}, "pcm_s16le", "s16le", "unknown"},
      {"s24 5.1", {{24, SampleKind::signedInteger, false}, 6, 48000, 0x3F}, "pcm_s24le", "s24le", "5.1"},
      {"s32 stereo", {{32, SampleKind::signedInteger, false}, 2, 96000, 0x3}, "pcm_s32le", "s32le", "stereo"},
      {"f32 stereo", {{32, SampleKind::floatingPoint, false}, 2, 48000, 0x3}, "pcm_f32le", "f32le", "stereo"},
      {"f64 mono", {{64, SampleKind::floatingPoint, false}, 1, 48000, 0x4}, "pcm_f64le", "f64le", "mono"},
      {"s24 one side speaker", {{24, SampleKind::signedInteger, false}, 1, 48000, 0x200}, "pcm_s24le", "s24le",
       "1 channels (SL)"},
  };
  const fs::path dir = m2dtest::FreshDir("audio", "wav_forms");
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    // An odd number of bytes for the u8 mono file: the data chunk is padded.
    const std::vector<std::uint8_t> frames = Ramp(101 * c.format.bytesPerFrame());
    // The case's name becomes the file's name, so names must differ: Write expects that no file is
    // at its path before finish.
    const fs::path wav = Write(dir / (std::string(c.name) + ".wav"), c.format, frames);
    EXPECT_EQ(Probe(wav, "stream=codec_name"), c.codec);
    EXPECT_EQ(Probe(wav, "stream=sample_rate"), std::to_string(c.format.sampleRate));
    EXPECT_EQ(Probe(wav, "stream=channel_layout"), c.layout);
    // ffprobe prints the number in decimal, as std::to_string does.
    EXPECT_EQ(Probe(wav, "format_tags=time_reference"), std::to_string(0x1'2345'6789ull));
    EXPECT_EQ(Probe(wav, "format_tags=comment"), "clip.mov sound track 1");
    EXPECT_EQ(Probe(wav, "format_tags=encoded_by"), "mov2dpx");
    EXPECT_EQ(Probe(wav, "format_tags=date"), "2027-01-02");
    const std::string back = Decoded(wav, c.raw);
    EXPECT_EQ(back, std::string(frames.begin(), frames.end()));
    const std::vector<std::uint8_t> bytes = FileBytes(wav);
    // Guards the fixed offsets read below.
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // RIFF chunks are padded to even lengths: the u8 mono case has 101 bytes of samples and needs
    // one more.
    EXPECT_EQ(bytes.size() % 2, 0u);
    // The size is little-endian at offset 4. The top byte is cast before its shift because it
    // would otherwise be promoted to a signed int, which 0x80 and above shifted by 24 overflow.
    const std::uint32_t riff = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<std::uint32_t>(bytes[7]) << 24;
    // The RIFF size leaves out its own 8 bytes, the tag and the size field.
    EXPECT_EQ(riff, bytes.size() - 8);
  }
}

TEST(WavWriter, PastTheRiffLimitTheFileIsRf64) {
  const fs::path dir = m2dtest::FreshDir("audio", "wav_rf64");
  const audio::WavFormat format{{24, audio::SampleKind::signedInteger, false}, 2, 48000, 0x3};
  // 1000 frames of 2 * 3 bytes are 6000 bytes of samples, by themselves more than the limit of
  // 1000 bytes passed to Write below.
  const std::vector<std::uint8_t> frames = Ramp(1000 * format.bytesPerFrame());
  bool rf64 = false;
  // The limit lowered to a few bytes below this file's RIFF size.
  const fs::path wav = Write(dir / "long.wav", format, frames, 1000, &rf64);
  EXPECT_TRUE(rf64);
  const std::vector<std::uint8_t> bytes = FileBytes(wav);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RF64");
  // Offset 12 is the first chunk, after the 4-byte tag, the 4-byte size and the form type.
  EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "ds64");
  EXPECT_EQ(Probe(wav, "stream=codec_name"), "pcm_s24le");
  // Counted in samples per channel, so it equals the number of frames and shows that ffprobe finds
  // the right data size in an RF64 file.
  EXPECT_EQ(Probe(wav, "stream=duration_ts"), "1000");
  EXPECT_EQ(Decoded(wav, "s24le"), std::string(frames.begin(), frames.end()));
  // Below the limit the same file is plain RIFF, its ds64 room a JUNK chunk.
  const fs::path small = Write(dir / "short.wav", format, frames, audio::kRiffSizeLimit, &rf64);
  // rf64 was true after the first file, so false here must come from the second call.
  EXPECT_FALSE(rf64);
  const std::vector<std::uint8_t> plain = FileBytes(small);
  // The same offset where the long file has its ds64 chunk.
  EXPECT_EQ(std::string(plain.begin() + 12, plain.begin() + 16), "JUNK");
}

TEST(WavWriter, AFileNotFinishedOrNotAsAnnouncedIsNotLeft) {
  const fs::path dir = m2dtest::FreshDir("audio", "wav_abandoned");
  {
    audio::WavWriter w;
    // The default format takes 4 bytes a frame here, so the 100 frames announced are 400 bytes.
    ASSERT_TRUE(w.open((dir / "gone.wav").string(), {}, {}, 100));
    // All the announced frames are in, so only the missing finish keeps this file from being
    // complete. The writer's destructor runs at the closing brace, before the folder is looked at.
    ASSERT_TRUE(w.append(Ramp(400)));
  }
  // Looks at the whole folder rather than for gone.wav, so a temporary file left under another
  // name fails the test too.
  EXPECT_TRUE(fs::is_empty(dir));
  audio::WavWriter shortOne;
  ASSERT_TRUE(shortOne.open((dir / "short.wav").string(), {}, {}, 100));
  // 396 bytes are 99 frames; the 8 that follow would make 101 of the 100 announced.
  ASSERT_TRUE(shortOne.append(Ramp(396)));
  EXPECT_FALSE(shortOne.append(Ramp(8)));  // past the frames announced
  EXPECT_FALSE(shortOne.finish());
  // shortOne still exists at this point, so the failed calls themselves must have removed its
  // file, not the destructor.
  EXPECT_TRUE(fs::is_empty(dir));
}

struct ReferenceCase {
  const char* label;  // as the timecode track shows it
  timecode::Rate rate;
  double sampleRate;
  std::uint64_t samples;
};

// A label is turned into a frame number, then into real time at the exact rate, then into samples.
// 01:00:00:12 at 24 is frame 86412, and at 2000 samples a frame that gives 172824000. Frame 107892
// at 30000/1001 takes 1601.6 samples a frame, 172799827.2, expected as 172799827.
TEST(SamplesSinceMidnight, OfEachTimecodeRate) {
  const ReferenceCase cases[] = {
      {"01:00:00:00", {24, 1}, 48000, 172800000},
      {"01:00:00:00", {25, 1}, 48000, 172800000},
      {"01:00:00:12", {24, 1}, 48000, 172824000},
      {"01:00:00:00", {24000, 1001}, 48000, 172972800},
      // 01:00:00;00 drop-frame is frame 107892: 3600 s less 3.6 ms of real time.
      {"01:00:00;00", {30000, 1001}, 48000, 172799827},
      {"01:00:00:00", {30000, 1001}, 48000, 172972800},
      // 59.94 drops 4 labels a minute: frame 215784, the same 3.6 ms short of the hour.
      {"01:00:00;00", {60000, 1001}, 48000, 172799827},
      {"00:10:00;00", {60000, 1001}, 48000, 28799971},
      {"00:01:00;04", {60000, 1001}, 48000, 2882880},
      // Above 30 labels a second every label is a frame of its own.
      {"01:00:00:00", {50, 1}, 48000, 172800000},
      {"01:00:00:49", {50, 1}, 48000, 172847040},
      {"00:00:01:59", {60, 1}, 48000, 95200},
      {"01:00:00:00", {24, 1}, 96000, 345600000},
      {"01:00:00:00", {24, 1}, 44100, 158760000},
      {"00:00:00:00", {24, 1}, 48000, 0},
  };
  for (const ReferenceCase& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " at " + std::to_string(c.rate.num) + "/" + std::to_string(c.rate.den));
    std::string why;
    const auto tc = timecode::Timecode::FromText(c.rate, c.label, &why);
    // The next line dereferences tc, so a label that is not accepted ends the test, including the
    // rows after it.
    ASSERT_TRUE(tc) << why;
    EXPECT_EQ(audio::SamplesSinceMidnight(*tc, c.sampleRate), c.samples);
  }
}

TEST(BextChunk, FieldsAtTheirOffsets) {
  audio::BroadcastFacts f;
  f.description = std::string(300, 'd');  // cut to its 256 bytes
  f.date = "2027-01-02";
  f.time = "12:34:56";
  f.timeReference = 0x0000'0001'0000'0002ull;
  const std::vector<std::uint8_t> b = audio::BextChunkBody(f);
  // The size with no coding history after the fixed fields.
  ASSERT_EQ(b.size(), 602u);
  EXPECT_EQ(b[255], 'd');
  // The originator follows the description directly: a description that fills its 256 bytes has no
  // closing null.
  EXPECT_EQ(std::string(b.begin() + 256, b.begin() + 263), "mov2dpx");
  EXPECT_EQ(std::string(b.begin() + 320, b.begin() + 330), "2027-01-02");
  EXPECT_EQ(std::string(b.begin() + 330, b.begin() + 338), "12:34:56");
  // The time reference is stored as two little-endian 32-bit halves, the low one at 338 and the
  // high one at 342. The value 0x0000000100000002 puts 2 in the first and 1 in the second, so
  // swapped halves would show.
  EXPECT_EQ(b[338], 2);
  EXPECT_EQ(b[342], 1);
  EXPECT_EQ(b[346], 1);  // version 1
}

TEST(IxmlChunk, TheTimecodeRateAndFlag) {
  audio::BroadcastFacts f;
  f.timecodeRateNumerator = 30000;
  f.timecodeRateDenominator = 1001;
  f.dropFrame = true;
  // The samples of 01:00:00;00 at 48000 Hz from the table above. It fits in 32 bits, so the LO
  // element holds the whole number.
  f.timeReference = 172799827;
  const std::vector<std::uint8_t> b = audio::IxmlChunkBody(f, 2);
  const std::string x(b.begin(), b.end());
  EXPECT_NE(x.find("<TIMECODE_RATE>30000/1001</TIMECODE_RATE>"), std::string::npos);
  EXPECT_NE(x.find("<TIMECODE_FLAG>DF</TIMECODE_FLAG>"), std::string::npos);
  EXPECT_NE(x.find("<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>172799827</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>"),
            std::string::npos);
  EXPECT_NE(x.find("<TRACK_COUNT>2</TRACK_COUNT>"), std::string::npos);
}

}  // namespace

#include <fcntl.h>
#include <unistd.h>

#include "audio/wav_reader.h"

namespace {

// A file of the writer's damaged at `at` by `bytes`, read back by the reader.
std::string ReadProblem(const fs::path& path, std::size_t at, const std::vector<std::uint8_t>& bytes,
                        std::size_t cutTo = 0) {
  std::vector<std::uint8_t> b = FileBytes(path);
  // Overwrites bytes in place and never lengthens the file, so at plus the number of bytes must
  // stay within it.
  std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
  // 0 stands for no cut, so a case cannot ask for an empty file.
  if (cutTo != 0) b.resize(cutTo);
  const fs::path damaged = path.parent_path() / "damaged.wav";
  // The stream is a temporary, closed at the end of this statement, so all bytes are written out
  // before the file is opened for reading. Each case replaces the last damaged.wav, and the good
  // file stays as it was.
  std::ofstream(damaged, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                 static_cast<std::streamsize>(b.size()));
  const int fd = ::open(damaged.c_str(), O_RDONLY);
  std::string problem;
  const auto info = audio::ReadWavFile(fd, b.size(), &problem);
  ::close(fd);
  // A damaged file that is accepted gives "read", which matches none of the expected messages and
  // so fails the case.
  return info ? "read" : problem;
}

TEST(WavReader, ReadsWhatTheWriterWroteAndRefusesDamage) {
  const fs::path dir = m2dtest::FreshDir("audio", "wav_reader");
  const audio::WavFormat format{{24, audio::SampleKind::signedInteger, false}, 2, 48000, 0x3};
  // 100 frames of 6 bytes, the 600 bytes that the cut-short case below names in its message.
  const fs::path wav = Write(dir / "good.wav", format, Ramp(100 * format.bytesPerFrame()));
  {
    const int fd = ::open(wav.c_str(), O_RDONLY);
    std::string problem;
    const auto info = audio::ReadWavFile(fd, fs::file_size(wav), &problem);
    ::close(fd);
    ASSERT_TRUE(info) << problem;
    EXPECT_EQ(info->frames(), 100u);
    EXPECT_EQ(info->format.channelMask, 0x3u);
    EXPECT_EQ(info->format.form.bits, 24u);
    EXPECT_EQ(info->timeReference, 0x1'2345'6789ull);
    // The samples end the file: the chunks come before them, and 600 is even, so no padding byte
    // follows.
    EXPECT_EQ(info->dataOffset + info->dataBytes, fs::file_size(wav));
  }
  // 56, where the body of the fmt chunk starts. The offsets in the cases count from here and move
  // if the writer puts another chunk in front or changes the size of its JUNK chunk.
  const std::size_t fmt = 12 + 8 + 28 + 8;  // RIFF header, JUNK chunk, fmt chunk's header
  const std::size_t size = fs::file_size(wav);
  struct Damage {
    const char* name;
    std::size_t at;
    std::vector<std::uint8_t> bytes;
    std::size_t cutTo;
    const char* problem;
  };
  // Offsets in the fmt body: 12 is the block size, 14 the bits per sample, and 24 the start of the
  // sub-format, there because a file with a speaker mask has the extensible form. fmt - 8 is the
  // chunk's own name, so changing it hides the chunk from the reader.
  const Damage cases[] = {
      {"not RIFF", 0, {'R', 'I', 'F', 'X'}, 0, "not a WAV file"},
      {"too short", 0, {}, 8, "not a WAV file"},
      {"12-bit", fmt + 14, {12, 0}, 0, "12-bit samples"},
      {"a block of another size", fmt + 12, {5, 0}, 0, "2 channels at 48000 Hz in blocks of 5 bytes"},
      {"ADPCM", fmt + 24, {2, 0}, 0, "its samples are of format 2, not PCM or float"},
      {"data cut short", 0, {}, size - 3, "its data chunk of 600 bytes runs past the file's end"},
      {"no fmt", fmt - 8, {'f', 'm', 't', 'X'}, 0, "it has no format chunk before its data"},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    // Compares the whole message, so a change to the reader's wording has to be made here as well.
    EXPECT_EQ(ReadProblem(wav, d.at, d.bytes, d.cutTo), d.problem);
  }
}

}  // namespace
