// Malformed and hostile movies through the movie source: each opens without a crash, logs the
// opening failure's message when it cannot be opened, and no frame lookup returns bytes that are
// not the file's own.
#include "tests/support/hostile_movie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/movie/movie_test_support.h"

namespace {

using hostile::atom;
using hostile::Bytes;
using hostile::HandMovie;

// Gives the file bytes of a default HandMovie after the callback has edited it. The edit runs
// before bytes() writes the movie out, so a case states only the fields in which it differs from
// the default.
Bytes WithMovie(const std::function<void(HandMovie&)>& change) {
  HandMovie m;
  change(m);
  return m.bytes();
}

// No demands that opening fails. Either accepts both outcomes and leaves the verdict to the checks
// on the log and on the returned bytes. No value demands success, so a test that needs an open
// movie has to assert that itself.
enum class Opens { No, Either };

struct HostileCase {
  const char* name;
  // A function rather than ready bytes, so each file is built only when its case runs.
  std::function<Bytes()> make;
  Opens opens;
};

const std::vector<HostileCase>& Cases() {
  static const std::vector<HostileCase> kCases = {
      {"empty_file", [] { return Bytes{}; }, Opens::No},
      {"text",
       [] {
         const std::string t = "not a movie\n";
         return Bytes(t.begin(), t.end());
       },
       Opens::No},
      {"mdat_only", [] { return atom("mdat", Bytes(256, 7)); }, Opens::No},
      {"truncated_moov",
       [] {
         Bytes b = HandMovie{}.bytes();
         b.resize(b.size() - 100);
         return b;
       },
       Opens::No},
      {"stsz_count_exceeds_atom", [] { return WithMovie([](HandMovie& m) { m.stszCount = 1000; }); }, Opens::No},
      {"huge_sample_count", [] { return WithMovie([](HandMovie& m) { m.stszCount = 0x80000000u; }); }, Opens::No},
      {"truncated_in_mdat",
       [] {
         HandMovie m;
         // The moov goes first so that the 88 bytes cut from the end (4 + 64 + 20) come out of the
         // media data and the sample tables stay whole.
         m.moovFirst = true;
         Bytes b = m.bytes();
         b.resize(b.size() - 4 - 64 - 20);
         return b;
       },
       Opens::Either},
      {"sample_offset_past_end",
       [] { return WithMovie([](HandMovie& m) { m.chunkOffsets = std::vector<std::uint64_t>{100000}; }); },
       Opens::Either},
      {"sample_offset_near_4gib",
       [] { return WithMovie([](HandMovie& m) { m.chunkOffsets = std::vector<std::uint64_t>{0xFFFFFFF0u}; }); },
       Opens::Either},
      {"co64_offset_overflows",
       [] {
         return WithMovie([](HandMovie& m) {
           m.co64 = true;
           // This offset lies 16 below 2^64, so adding a sample size of 16 or more wraps: with 64
           // the sum is 48, which a plain end-of-sample check would take for a place inside the
           // file.
           m.chunkOffsets = std::vector<std::uint64_t>{0xFFFFFFFFFFFFFFF0ull};
         });
       },
       Opens::Either},
      {"stts_covers_fewer_samples", [] { return WithMovie([](HandMovie& m) {
                                           // Times for two samples in a movie of three, so the
                                           // third has no duration of its own.
                                           m.stts = {{2, 100}};
                                         }); }, Opens::Either},
      {"zero_delta_stts", [] { return WithMovie([](HandMovie& m) {
                                 // All three samples last 0 units, so they share one start time
                                 // and the media has no length to divide by.
                                 m.stts = {{3, 0}};
                               }); }, Opens::Either},
      {"media_time_scale_0", [] { return WithMovie([](HandMovie& m) { m.mediaTimeScale = 0; }); }, Opens::Either},
      {"movie_time_scale_0", [] { return WithMovie([](HandMovie& m) { m.movieTimeScale = 0; }); }, Opens::Either},
      {"timecode_time_scale_0", [] { return WithMovie([](HandMovie& m) { m.tcTimeScale = 0; }); }, Opens::Either},
      {"timecode_frames_0", [] { return WithMovie([](HandMovie& m) { m.tcFrames = 0; }); }, Opens::Either},
      {"timecode_frame_duration_0", [] { return WithMovie([](HandMovie& m) { m.tcFrameDuration = 0; }); },
       Opens::Either},
      {"timecode_sample_past_end", [] { return WithMovie([](HandMovie& m) { m.tcSampleOffset = 1u << 20; }); },
       Opens::Either},
      {"timecode_start_negative", [] { return WithMovie([](HandMovie& m) { m.tcStartFrame = -5; }); }, Opens::Either},
      {"description_shorter_than_image_description",
       [] {
         HandMovie m;
         Bytes d = m.imageDescription();
         d.resize(40);
         // The size field is rewritten to match the cut, so the description agrees with itself and
         // its only oddity is that it ends before the fixed fields do.
         hostile::put32At(d, 0, 40);
         m.videoDescription = d;
         return m.bytes();
       },
       Opens::Either},
      {"extension_size_past_description",
       [] {
         return WithMovie([](HandMovie& m) {
           // The extension claims 100 bytes but only 12 are there: this size field and the eight
           // characters added next.
           hostile::be32(m.extensions, 100);
           m.extensions.insert(m.extensions.end(), {'c', 'o', 'l', 'r', 'n', 'c', 'l', 'c'});
         });
       },
       Opens::Either},
      {"extension_colr_short",
       [] { return WithMovie([](HandMovie& m) {
              // The nclc type should be followed by three 16-bit indices, six bytes in all; here a
              // single byte follows.
              m.extensions = atom("colr", Bytes{'n', 'c', 'l', 'c', 0});
            }); },
       Opens::Either},
      {"compressor_name_length_255",
       [] {
         HandMovie m;
         Bytes d = m.imageDescription();
         // Byte 50 is the length byte of the compressor name, a Pascal string in a 32-byte field.
         // At most 31 characters fit, so a reader that believes 255 runs far past the field.
         d[50] = 255;
         m.videoDescription = d;
         return m.bytes();
       },
       Opens::Either},
      {"tref_to_missing_track", [] { return WithMovie([](HandMovie& m) { m.trefTrackId = 99; }); }, Opens::Either},
      {"elst_media_time_past_media", [] { return WithMovie([](HandMovie& m) {
                                            m.elst = {{75, 1000000, 0x10000}};
                                          }); },
       Opens::Either},
      // Durations whose averages and start offsets leave 32 bits: with the middle frame, with the
      // first and last, with two frames.
      {"durations_middle_huge", [] { return WithMovie([](HandMovie& m) {
                                       m.mediaTimeScale = 600;
                                       m.stts = {{1, 1}, {1, 2147483600}, {1, 1}};
                                     }); },
       Opens::Either},
      {"durations_ends_huge", [] { return WithMovie([](HandMovie& m) {
                                     // 4294967295 is the largest unsigned 32-bit value and reads
                                     // as -1 in a signed time value. The three durations add up to
                                     // 8589934591, which needs more than 32 bits.
                                     m.mediaTimeScale = 600;
                                     m.stts = {{1, 4294967295u}, {1, 1}, {1, 4294967295u}};
                                   }); },
       Opens::Either},
      {"durations_two_huge", [] { return WithMovie([](HandMovie& m) {
                                    m.mediaTimeScale = 600;
                                    m.samples.resize(2);
                                    // Changed together with the sample count, one chunk now
                                    // holding two samples, so that the tables agree and only the
                                    // durations are out of the ordinary.
                                    m.stsc = {{1, 2, 1}};
                                    m.stts = {{2, 2147483647u}};
                                  }); },
       Opens::Either},
      {"elst_duration_huge",
       [] { return WithMovie([](HandMovie& m) {
              m.elst = {{0xFFFFFFFFu, 0, 0x10000}, {0xFFFFFFFFu, 0, 0x10000}};
            }); },
       Opens::Either},
  };
  return kCases;
}

// Writes each case to disk, opens it and calls the movie's lookups whether or not it opened. Any
// sample data handed back must occur somewhere in the file that was written.
TEST(MyMovieHostile, OpensWithoutACrashAndReadsOnlyTheFilesBytes) {
  const std::string dir = written::ScratchDir("hostile");
  for (const HostileCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Bytes file = c.make();
    const std::string path = dir + "/" + c.name + ".mov";
    ASSERT_TRUE(hostile::writeFile(path, file));
    m2dtest::LogCapture log;
    m2dtest::AssertionCapture assertions;
    auto movie = written::Open(path);
    const bool opened = movie->movie() != nullptr;
    if (c.opens == Opens::No) {
      EXPECT_FALSE(opened);
    }
    if (!opened) {
      // The whole list is compared, so a failed opening must log this one message and nothing
      // besides.
      EXPECT_EQ(log.messages,
                std::vector<std::string>{"Error: could not initialize QuickTime movie from " + path + "\n"});
      EXPECT_EQ(movie->frameCount(), 0) << "a movie that cannot be opened converts no frame";
    }
    // Everything a caller can reach; the frame count is capped so that a huge claimed count stays cheap.
    const std::int32_t frames = std::min(movie->frameCount(), 64);
    (void)movie->codecString();
    // Both bounds are deliberate: -1 lies before the first frame, and frames itself is one past
    // the last when the count is below 64. A movie that did not open is still asked for -1 and 0.
    for (std::int32_t k = -1; k <= frames; ++k) {
      std::uint32_t size = 0;
      const qt::Handle data = movie->pixelDataForFrame(k, &size);
      (void)movie->dpxTimecodeForFrame(k);
      (void)movie->getMediaTimeForFrame(k);
      if (data == nullptr) {
        EXPECT_EQ(size, 0u) << "frame " << k;
        continue;
      }
      // These two checks must come before the search, which reads size bytes from the handle. They
      // are ASSERTs because going on with too large a size would make the test itself read out of
      // bounds.
      ASSERT_LE(size, file.size()) << "frame " << k;
      ASSERT_GE(static_cast<std::size_t>(qt::GetHandleSize(data)), size);
      const auto found = std::search(file.begin(), file.end(), data->data(), data->data() + size);
      // An empty sample passes without a match. The search covers the whole file, so it catches
      // foreign bytes but not the bytes of a wrong sample.
      EXPECT_TRUE(size == 0 || found != file.end()) << "frame " << k << ": bytes that are not the file's";
    }
    // The media walk and the start offsets, which the conversion itself never runs.
    if (movie->videoMedia() != nullptr) (void)movie->countMediaFrames(movie->videoMedia());
    (void)movie->firstFrameStartTime();
    (void)movie->firstFrameMovieStartTime();
    (void)movie->getTimecodeStringForTimeDifference(-2147483647 - 1);
    (void)movie->getTimecodeStringAtTime(0);
    (void)movie->getDurationAsTimecodeString();
    (void)movie->inventTimecodeStringForFrameCount(100, true);
  }
}

// Averages and start offsets that do not fit a time value are held at its limit, not wrapped.
TEST(MyMovieHostile, HugeDurationsGiveAveragesAtTheLimit) {
  const std::string dir = written::ScratchDir("hostile_durations");
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stts;
    // The middle case expects the limit, not 2147483600: in single precision that number rounds to
    // 2147483648, one more than a time value can hold.
    qt::TimeValue average;     // movie and media walks alike: both count in 600ths
    qt::TimeValue firstExcess;  // firstFrameStartTime once the media walk has run
  } const cases[] = {
      {"middle", {{1, 1}, {1, 2147483600}, {1, 1}}, INT32_MAX, 0},
      {"two", {{2, 2147483647}}, 2147483647, 0},
      {"long_first", {{1, 2147483000}, {1, 1}, {1, 1}}, 1, 2147482999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name + ".mov";
    ASSERT_TRUE(hostile::writeFile(path, WithMovie([&](HandMovie& m) {
                                     m.mediaTimeScale = 600;
                                     // A single stts entry stands for the two-sample case; the
                                     // others have three entries of one sample each. The stsc
                                     // entry below follows the same count.
                                     m.samples.resize(c.stts.size() == 1 ? 2 : 3);
                                     m.stsc = {{1, static_cast<std::uint32_t>(m.samples.size()), 1}};
                                     m.stts = c.stts;
                                   })));
    m2dtest::LogCapture log;
    auto movie = written::Open(path);
    ASSERT_NE(movie->movie(), nullptr) << qt::GetMoviesErrorText();
    EXPECT_EQ(movie->avgMovieFrameDuration(), c.average);
    // This call also runs the media walk that the two checks below depend on, so it has to stay
    // ahead of them. In the long_first case the excess is 2147483000 - 1 = 2147482999.
    ASSERT_EQ(movie->countMediaFrames(movie->videoMedia()), static_cast<std::uint32_t>(movie->frameCount()));
    EXPECT_EQ(movie->avgFrameDuration(), c.average);
    EXPECT_EQ(movie->firstFrameStartTime(), c.firstExcess);
  }
}

// A sample the file cannot hold is reported with GetMediaSample's status, and gives nothing.
TEST(MyMovieHostile, ASampleBeyondTheFileLogsTheReadError) {
  const std::string dir = written::ScratchDir("hostile_sample");
  const std::string path = dir + "/past_end.mov";
  ASSERT_TRUE(
      hostile::writeFile(path, WithMovie([](HandMovie& m) { m.chunkOffsets = std::vector<std::uint64_t>{100000}; })));
  m2dtest::LogCapture log;
  auto movie = written::Open(path);
  if (movie->movie() == nullptr) {
    // Refused when opening: that is reported instead, and nothing can be fetched.
    EXPECT_EQ(log.messages,
              std::vector<std::string>{"Error: could not initialize QuickTime movie from " + path + "\n"});
    EXPECT_EQ(movie->frameCount(), 0);
    return;
  }
  ASSERT_EQ(movie->frameCount(), 3);
  // Drops whatever opening logged, so that the count below covers the lookup alone.
  log.messages.clear();
  // Starts at a value other than 0, so that the 0 expected below shows the lookup wrote it.
  std::uint32_t size = 5;
  EXPECT_EQ(movie->pixelDataForFrame(1, &size), nullptr);
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(log.messages.size(), 1u);
  const std::string prefix = "pixelDataForFrame:1 - GetMediaSample() returned error ";
  EXPECT_EQ(log.messages[0].substr(0, prefix.size()), prefix);
  EXPECT_EQ(log.messages[0].substr(log.messages[0].size() - 2), "!\n");
  // The status itself is left open, but it must not be 0, which would report an error with the
  // code for success.
  EXPECT_NE(log.messages[0], prefix + "0!\n");
}

}  // namespace
