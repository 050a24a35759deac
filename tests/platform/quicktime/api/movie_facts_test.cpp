// Movie, track and media facts and sample reads on hand-made movies: the movie box, track types
// and references, sample descriptions, GetMediaSample's outputs and limits, and samples that live
// in another file than the movie.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "platform/quicktime/api/movies.h"
#include "tests/support/hostile_movie.h"

namespace fs = std::filesystem;

namespace {

// create_directories does nothing when the folder is already there, so each test can call this
// first and the tests run in any order. The folder is shared, so two tests that pick the same file
// name would write over each other's file.
std::string Scratch(const std::string& name) {
  const fs::path dir = fs::path(MOV2DPX_BINARY_DIR) / "movie-facts-tmp";
  fs::create_directories(dir);
  return (dir / name).string();
}

// gtest's ASSERT macros need a function returning void, so a failed open is only recorded here and
// the movie is returned anyway. Callers must check it with ASSERT_TRUE before they take
// movie.get().
qt::OwnedMovie Open(const std::string& path) {
  qt::OwnedMovie movie;
  EXPECT_EQ(qt::NewMovieFromFilePath(path, &movie), qt::noErr) << qt::GetMoviesErrorText();
  return movie;
}

// The ".mov" is added here, so name is a bare stem. A failed write is recorded but does not stop
// the open that follows, and the caller's own check of the movie ends the test.
qt::OwnedMovie OpenHandMade(const std::string& name, const hostile::HandMovie& m) {
  const std::string path = Scratch(name + ".mov");
  EXPECT_TRUE(hostile::writeFile(path, m.bytes()));
  return Open(path);
}

// The positional values in this file follow the same order as these fields: top, left, bottom,
// right. So {0, 0, 8, 16} is 8 high and 16 wide.
bool SameRect(const qt::Rect& a, const qt::Rect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

TEST(MovieFacts, BoxIsTheEnabledVisualTracksAndSetMovieBoxIsKept) {
  qt::OwnedMovie movie = OpenHandMade("box", hostile::HandMovie{});
  ASSERT_TRUE(movie);
  qt::Rect box{};
  qt::GetMovieBox(movie.get(), &box);
  EXPECT_TRUE(SameRect(box, qt::Rect{0, 0, 8, 16}))
      << box.top << " " << box.left << " " << box.bottom << " " << box.right;

  // One box lies away from the origin, one is far larger than the 16 by 8 picture, and one has a
  // negative corner. Each must come back exactly as set, neither moved to 0, 0 nor clipped to the
  // picture.
  for (const qt::Rect wanted : {qt::Rect{20, 10, 100, 50}, qt::Rect{0, 0, 480, 720}, qt::Rect{-5, -7, 3, 9}}) {
    qt::SetMovieBox(movie.get(), &wanted);
    EXPECT_EQ(qt::GetMoviesError(), qt::noErr);
    qt::GetMovieBox(movie.get(), &box);
    EXPECT_TRUE(SameRect(box, wanted)) << box.top << " " << box.left << " " << box.bottom << " " << box.right;
  }
  // The box set last was {-5, -7, 3, 9}, yet the answer is now empty. The box therefore has to
  // follow the enabled tracks and cannot be a rectangle that is merely stored and handed back.
  qt::SetTrackEnabled(qt::GetMovieIndTrack(movie.get(), 1), false);
  qt::GetMovieBox(movie.get(), &box);
  EXPECT_TRUE(SameRect(box, qt::Rect{})) << "no enabled visual track, no extent";
}

TEST(MovieFacts, TracksByTypeAndReferences) {
  qt::OwnedMovie movie = OpenHandMade("tracks", hostile::HandMovie{});
  ASSERT_TRUE(movie);
  qt::Movie m = movie.get();
  // The rest of the test relies on this order: track 1 is the video and track 2 the timecode.
  // Indices start at 1, so both 0 and 3 fall outside.
  ASSERT_EQ(qt::GetMovieTrackCount(m), 2);
  qt::Track video = qt::GetMovieIndTrack(m, 1);
  qt::Track timecode = qt::GetMovieIndTrack(m, 2);
  EXPECT_EQ(qt::GetMovieIndTrack(m, 3), nullptr);
  // GetMoviesError takes no argument and reports on an earlier call, so it has to be read before
  // another movie call is made.
  EXPECT_EQ(qt::GetMoviesError(), qt::badTrackIndex);
  EXPECT_EQ(qt::GetMovieIndTrack(m, 0), nullptr);

  // The index counts only the tracks that match the type, not all tracks of the movie: the
  // timecode track is number 2 in the movie but number 1 of its type.
  struct ByType {
    long index;
    qt::OSType type;
    long flags;
    qt::Track want;
  };
  // The third and fourth rows differ only in movieTrackEnabledOnly, which drops the disabled
  // timecode track from the search. The last row searches by characteristic instead of media type,
  // and "eyes" finds the video track.
  for (const ByType& c :
       {ByType{1, qt::VideoMediaType, qt::movieTrackMediaType, video},
        ByType{2, qt::VideoMediaType, qt::movieTrackMediaType, nullptr},
        ByType{1, qt::TimeCodeMediaType, qt::movieTrackMediaType, timecode},
        ByType{1, qt::TimeCodeMediaType, qt::movieTrackMediaType | qt::movieTrackEnabledOnly, nullptr},
        ByType{1, qt::ClosedCaptionMediaType, qt::movieTrackMediaType, nullptr},
        ByType{1, qt::FOUR_CHAR_CODE("eyes"), qt::movieTrackCharacteristic, video}}) {
    EXPECT_EQ(qt::GetMovieIndTrackType(m, c.index, c.type, c.flags), c.want) << c.index << " " << c.flags;
  }
  EXPECT_TRUE(qt::GetTrackEnabled(video));
  EXPECT_FALSE(qt::GetTrackEnabled(timecode));
  EXPECT_EQ(qt::GetTrackID(timecode), 2);
  EXPECT_EQ(qt::GetTrackMovie(video), m);

  // The reference runs one way, from the video to the timecode track, so the count is 1 on the
  // video and 0 on the timecode. Reference indices start at 1, like track indices.
  EXPECT_EQ(qt::GetTrackReferenceCount(video, qt::TimeCodeTrackReferenceType), 1);
  EXPECT_EQ(qt::GetTrackReference(video, qt::TimeCodeTrackReferenceType, 1), timecode);
  EXPECT_EQ(qt::GetTrackReference(video, qt::TimeCodeTrackReferenceType, 2), nullptr);
  EXPECT_EQ(qt::GetMoviesError(), qt::badTrackIndex);
  EXPECT_EQ(qt::GetTrackReferenceCount(timecode, qt::TimeCodeTrackReferenceType), 0);

  hostile::HandMovie dangling;
  // The count is that of the entries the file holds, whether or not they lead anywhere. With ID 99
  // it stays 1, while following the entry gives no track.
  dangling.trefTrackId = 99;
  qt::OwnedMovie other = OpenHandMade("tref_dangling", dangling);
  ASSERT_TRUE(other);
  qt::Track v = qt::GetMovieIndTrack(other.get(), 1);
  EXPECT_EQ(qt::GetTrackReferenceCount(v, qt::TimeCodeTrackReferenceType), 1);
  EXPECT_EQ(qt::GetTrackReference(v, qt::TimeCodeTrackReferenceType, 1), nullptr) << "track 99 is not in the movie";

  qt::Media media = qt::GetTrackMedia(video);
  // The outputs start with values that differ from the expected ones, so a handler description
  // call that left them untouched would fail the checks below.
  qt::OSType type = 0, manufacturer = 1;
  std::string name = "x";
  qt::GetMediaHandlerDescription(media, &type, &name, &manufacturer);
  EXPECT_EQ(type, qt::VideoMediaType);
  EXPECT_EQ(name, "");
  EXPECT_EQ(manufacturer, 0u);
  // Three samples of 100 units make the 300, which at 2400 units a second is an eighth of a
  // second.
  EXPECT_EQ(qt::GetMediaTimeScale(media), 2400);
  EXPECT_EQ(qt::GetMediaDuration(media), 300);
  EXPECT_EQ(qt::GetMediaSampleCount(media), 3);
  EXPECT_EQ(qt::GetMediaSampleDescriptionCount(media), 1);
}

TEST(MovieFacts, SampleDescriptionIntoTheCallersHandle) {
  hostile::HandMovie hm;
  // The extension is 12 bytes long: an 8-byte atom header and 4 bytes of payload. The sizes
  // checked below include it.
  hm.extensions = hostile::atom("gama", hostile::Bytes{0, 2, 0x33, 0x33});
  qt::OwnedMovie movie = OpenHandMade("description", hm);
  ASSERT_TRUE(movie);
  qt::Media media = qt::GetTrackMedia(qt::GetMovieIndTrack(movie.get(), 1));
  // The handle starts at 3 bytes, neither empty nor the right size, so the fetch has to resize it
  // to the description's 98 bytes.
  qt::OwnedHandle desc = qt::NewHandle(3);
  qt::GetMediaSampleDescription(media, 1, desc.get());
  ASSERT_EQ(qt::GetMoviesError(), qt::noErr);
  ASSERT_EQ(desc->size(), 86u + 12u);
  qt::ImageDescription id;
  // Only the fixed head of the description is copied out. The extension stays behind in the
  // handle, where the count below looks for it.
  std::memcpy(&id, desc->data(), sizeof id);
  EXPECT_EQ(id.cType, qt::FOUR_CHAR_CODE("r10k"));
  EXPECT_EQ(id.width, 16);
  EXPECT_EQ(id.height, 8);
  EXPECT_EQ(id.depth, 24);
  // The description states its own length, which must agree with the handle: 86 + 12 = 98.
  EXPECT_EQ(id.idSize, 98);
  long count = 0;
  ASSERT_EQ(qt::CountImageDescriptionExtensionType(desc.get(), qt::FOUR_CHAR_CODE("gama"), &count), qt::noErr);
  EXPECT_EQ(count, 1);

  // There is one description and its index is 1, so these values lie just below, just above and on
  // the negative side. The handle holds 98 bytes when the loop begins, so the size of 0 shows that
  // the failed call emptied it.
  for (long bad : {0L, 2L, -1L}) {
    qt::GetMediaSampleDescription(media, bad, desc.get());
    EXPECT_EQ(qt::GetMoviesError(), qt::invalidSampleDescIndex) << bad;
    EXPECT_EQ(desc->size(), 0u) << "a failed fetch leaves the handle empty";
  }
  qt::GetMediaSampleDescription(media, 1, nullptr);
  EXPECT_NE(qt::GetMoviesError(), qt::noErr);
}

TEST(MovieFacts, GetMediaSampleGivesTheWholeSampleAndItsFacts) {
  hostile::HandMovie hm;
  // Samples 1 and 3 are listed as sync samples, which leaves sample 2 (k == 1 in the loop) as the
  // one that must carry mediaSampleNotSync.
  hm.stss = {1, 3};
  qt::OwnedMovie movie = OpenHandMade("samples", hm);
  ASSERT_TRUE(movie);
  qt::Media media = qt::GetTrackMedia(qt::GetMovieIndTrack(movie.get(), 1));
  // Both handles are reused for all three samples, so each call has to replace what they hold. If
  // it appended, the second pass would find 128 bytes instead of 64.
  qt::OwnedHandle data = qt::NewHandle(0);
  qt::OwnedHandle desc = qt::NewHandle(0);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    // None of these outputs can legitimately be -1, so a value the call forgets to write shows up
    // as a failure.
    long size = -1, index = -1, n = -1;
    qt::TimeValue st = -1, sd = -1;
    short flags = -1;
    // Any time inside the sample gives the whole sample.
    ASSERT_EQ(
        qt::GetMediaSample(media, data.get(), 0, &size, k * 100 + 37, &st, &sd, desc.get(), &index, 1, &n, &flags),
        qt::noErr);
    EXPECT_EQ(hostile::Bytes(data->data(), data->data() + size), hm.samples[static_cast<std::size_t>(k)]);
    EXPECT_EQ(data->size(), 64u);
    // The start reported is the sample's own, not the time asked for: time 137 gives start 100 and
    // duration 100.
    EXPECT_EQ(st, k * 100);
    EXPECT_EQ(sd, 100);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(flags, k == 1 ? qt::mediaSampleNotSync : 0);
    // Without extensions the description is its fixed 86 bytes.
    EXPECT_EQ(desc->size(), 86u);
  }
  long size = -1;
  // The media covers times 0 to 299, so 300, its duration, is already outside. The size must drop
  // to 0 on failure, not keep the value from before the call.
  EXPECT_EQ(
      qt::GetMediaSample(media, data.get(), 0, &size, 300, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
      qt::timeNotInMedia);
  EXPECT_EQ(size, 0);
  // The third argument limits how many bytes the handle may grow to. A limit of 63 is one short of
  // the 64-byte sample and fails, 64 just fits, and the 0 used in the loop above means no limit.
  EXPECT_NE(
      qt::GetMediaSample(media, data.get(), 63, &size, 0, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
      qt::noErr)
      << "a sample larger than the handle may grow";
  EXPECT_EQ(
      qt::GetMediaSample(media, data.get(), 64, &size, 0, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
      qt::noErr);
  EXPECT_EQ(qt::GetMediaSample(media, nullptr, 0, &size, 0, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
            qt::nilHandleErr);
}

// By number, every sample is reached, a sample lasting 0 included, which no time covers.
TEST(MovieFacts, GetMediaSampleByNumberReachesEverySample) {
  hostile::HandMovie hm;
  // The durations 100, 0 and 100 put the three starts at 0, 100 and 100, so samples 2 and 3 begin
  // together. The two tables below are these values written out.
  hm.stts = {{1, 100}, {1, 0}, {1, 100}};
  qt::OwnedMovie movie = OpenHandMade("samples_by_number", hm);
  ASSERT_TRUE(movie);
  qt::Media media = qt::GetTrackMedia(qt::GetMovieIndTrack(movie.get(), 1));
  qt::OwnedHandle data = qt::NewHandle(0);
  const qt::TimeValue starts[] = {0, 100, 100};
  const qt::TimeValue durations[] = {100, 0, 100};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    long size = -1, index = -1;
    qt::TimeValue st = -1, sd = -1;
    short flags = -1;
    // Sample numbers start at 1, hence k + 1, while hm.samples is indexed from 0.
    ASSERT_EQ(qt::GetMediaSampleByNumber(media, k + 1, data.get(), 0, &size, &st, &sd, nullptr, &index, &flags),
              qt::noErr);
    EXPECT_EQ(hostile::Bytes(data->data(), data->data() + size), hm.samples[static_cast<std::size_t>(k)]);
    EXPECT_EQ(st, starts[k]);
    EXPECT_EQ(sd, durations[k]);
    EXPECT_EQ(index, 1);
    // This movie sets no sync sample list, and then no sample is marked as not sync.
    EXPECT_EQ(flags, 0);
  }
  // By time, the zero-length sample's start belongs to the sample after it.
  long size = -1;
  ASSERT_EQ(
      qt::GetMediaSample(media, data.get(), 0, &size, 100, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
      qt::noErr);
  EXPECT_EQ(hostile::Bytes(data->data(), data->data() + size), hm.samples[2]);
  // The numbers 1 to 3 are valid, so 0 and 4 are the nearest misses. The size goes back to 0 each
  // time, although the fetch before the loop had set it to 64.
  for (long number : {0L, 4L, -1L}) {
    EXPECT_EQ(
        qt::GetMediaSampleByNumber(media, number, data.get(), 0, &size, nullptr, nullptr, nullptr, nullptr, nullptr),
        qt::invalidSampleNum)
        << number;
    EXPECT_EQ(size, 0);
  }
  EXPECT_EQ(qt::GetMediaSampleByNumber(media, 1, nullptr, 0, &size, nullptr, nullptr, nullptr, nullptr, nullptr),
            qt::nilHandleErr);
  EXPECT_EQ(qt::GetMediaSampleByNumber(nullptr, 1, data.get(), 0, &size, nullptr, nullptr, nullptr, nullptr, nullptr),
            qt::invalidMedia);
}

// A sample whose size runs past its file is refused before the handle grows for it: a hostile
// size never becomes an allocation.
TEST(MovieFacts, SamplePastTheFileGrowsNoHandle) {
  hostile::Bytes bytes = hostile::HandMovie{}.bytes();
  const auto stsz = hostile::findAtom(bytes, {"moov", "trak", "mdia", "minf", "stbl", "stsz"});
  ASSERT_TRUE(stsz.has_value());
  // The offset skips the atom's 8-byte header, then 12 bytes of version and flags, common size and
  // count, then the 4-byte entry of the first sample.
  hostile::put32At(bytes, *stsz + 8 + 12 + 4, 0xFFFFFF00u);  // the second sample's size
  const std::string path = Scratch("huge_sample.mov");
  ASSERT_TRUE(hostile::writeFile(path, bytes));
  qt::OwnedMovie movie = Open(path);
  ASSERT_TRUE(movie);
  qt::Media media = qt::GetTrackMedia(qt::GetMovieIndTrack(movie.get(), 1));
  qt::OwnedHandle data = qt::NewHandle(0);
  long size = -1;
  // Time 100 is the start of the second sample, the one whose size was changed. The movie itself
  // still opens, so the refusal comes only when the sample is read.
  EXPECT_EQ(
      qt::GetMediaSample(media, data.get(), 0, &size, 100, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
      qt::endOfDataReached);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(data->size(), 0u);
  EXPECT_FALSE(qt::GetMoviesErrorText().empty());
}

// Builds one data reference entry: version and flags, the URL's characters and a closing NUL. The
// flags stay 0 because bit 1 of this atom would say that the media is in the movie's own file, and
// the URL would not count.
hostile::Bytes UrlEntry(const std::string& url) {
  hostile::Bytes p = hostile::fullAtomHead(0, 0);
  p.insert(p.end(), url.begin(), url.end());
  p.push_back(0);
  return hostile::atom("url ", p);
}

// A movie whose video data reference names another file: its samples are read from there, at the
// offsets the movie gives, and a reference that names no file is an error on reading, not on
// opening.
TEST(MovieFacts, SamplesInAnotherFile) {
  const hostile::HandMovie plain;  // moov last: the sample offsets do not depend on the dref
  // The name has a space in it, so the file URL must be unescaped from %20 before the file is
  // found, while the relative path holds the space as it is.
  const std::string media = Scratch("external media.mov");
  ASSERT_TRUE(hostile::writeFile(media, plain.bytes()));
  struct Case {
    const char* name;
    std::string url;
    qt::OSErr want;
  };
  const std::string absolute = fs::absolute(media).string();
  // The relative case works because the movies are written to the same folder as the media file,
  // so the bare name is enough.
  const std::vector<Case> cases = {
      {"file URL", "file://" + std::string(absolute).replace(absolute.find(' '), 1, "%20"), qt::noErr},
      {"relative path", "external media.mov", qt::noErr},
      {"missing file", "file:///nonexistent/media.mov", qt::couldNotResolveDataRef},
      {"other scheme", "http://example.com/media.mov", qt::couldNotResolveDataRef},
      // Opening a FIFO for reading would wait for a writer forever.
      {"a FIFO", "file://" + Scratch("data.fifo"), qt::couldNotResolveDataRef},
      {"a device", "file:///dev/zero", qt::couldNotResolveDataRef},
  };
  // mkfifo fails when the name exists, so one left by an earlier run has to go first. The FIFO
  // must really be there, or its case would only repeat the missing file.
  fs::remove(Scratch("data.fifo"));
  ASSERT_EQ(::mkfifo(Scratch("data.fifo").c_str(), 0600), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hostile::HandMovie ref;
    ref.dataReference = UrlEntry(c.url);
    // The description's own bytes differ from the media file's: the samples must come from there.
    ref.samples = {hostile::Bytes(64, 0xEE), hostile::Bytes(64, 0xEE), hostile::Bytes(64, 0xEE)};
    // Each case writes to the same file name. The movie is local to the loop body, so it is
    // released before the next case writes that file again.
    qt::OwnedMovie movie = OpenHandMade("reference", ref);
    // This must hold for the unreachable references too: opening succeeds, and only the sample
    // reads below report the error.
    ASSERT_TRUE(movie);
    qt::Media m = qt::GetTrackMedia(qt::GetMovieIndTrack(movie.get(), 1));
    qt::OwnedHandle data = qt::NewHandle(0);
    for (int k = 0; k < 3; ++k) {
      long size = 0;
      const qt::OSErr e =
          qt::GetMediaSample(m, data.get(), 0, &size, k * 100, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr);
      ASSERT_EQ(e, c.want) << qt::GetMoviesErrorText();
      if (e == qt::noErr) {
        // The expected bytes are those of plain, not of ref, whose samples are filled with 0xEE. A
        // read from the movie's own file would fail here.
        EXPECT_EQ(hostile::Bytes(data->data(), data->data() + size), plain.samples[static_cast<std::size_t>(k)]);
      }
    }
  }
}

TEST(MovieFacts, NullRecordsGiveErrorsNotCrashes) {
  // Each call on a null record returns a neutral value, here 0 or null, and the error names the
  // kind of record that was missing: movie, track or media.
  EXPECT_EQ(qt::GetMovieTrackCount(nullptr), 0);
  EXPECT_EQ(qt::GetMoviesError(), qt::invalidMovie);
  EXPECT_EQ(qt::GetTrackMedia(nullptr), nullptr);
  EXPECT_EQ(qt::GetMoviesError(), qt::invalidTrack);
  EXPECT_EQ(qt::GetMediaSampleCount(nullptr), 0);
  EXPECT_EQ(qt::GetMoviesError(), qt::invalidMedia);
  EXPECT_EQ(qt::TrackTimeToMediaTime(0, nullptr), -1);
  // The time starts at 0, which would be a valid answer, so the -1 checked below must have been
  // written by the call.
  qt::TimeValue t = 0;
  qt::GetMovieNextInterestingTime(nullptr, qt::nextTimeMediaSample, 0, nullptr, 0, 0x10000, &t, nullptr);
  EXPECT_EQ(t, -1);
  EXPECT_EQ(qt::GetMoviesError(), qt::invalidMovie);
  qt::OwnedMovie none;
  EXPECT_NE(qt::NewMovieFromFilePath("/nonexistent/movie.mov", &none), qt::noErr);
  EXPECT_FALSE(none);
  EXPECT_FALSE(qt::GetMoviesErrorText().empty());
}

// Opening by path checks its arguments first: no place for the movie, no path, a path the file
// system would cut at a NUL (and so open another file), a folder.
TEST(MovieFacts, NewMovieFromFilePathChecksItsArguments) {
  const std::string real = Scratch("arguments.mov");
  ASSERT_TRUE(hostile::writeFile(real, hostile::HandMovie{}.bytes()));
  EXPECT_EQ(qt::NewMovieFromFilePath(real, nullptr), qt::paramErr);
  // The paths are std::string, not char pointers, because a NUL inside a path has to reach the
  // call. The text before the NUL in the second case names a real movie, so an open that stopped
  // there would wrongly succeed.
  struct Case {
    std::string path;
    qt::OSErr status;
  } const cases[] = {
      {"", qt::paramErr},
      {real + std::string(1, '\0') + "ignored", qt::paramErr},
      {std::string(1, '\0'), qt::paramErr},
  };
  for (const Case& c : cases) {
    // The variable already owns a movie before the call, so finding it empty afterwards proves
    // that a failed open clears it.
    qt::OwnedMovie movie = qt::NewMovie(0);
    EXPECT_EQ(qt::NewMovieFromFilePath(c.path, &movie), c.status) << c.path.size() << " bytes";
    EXPECT_FALSE(movie) << "a failed open leaves no movie";
    EXPECT_FALSE(qt::GetMoviesErrorText().empty());
  }
  qt::OwnedMovie folder;
  EXPECT_NE(qt::NewMovieFromFilePath(fs::path(real).parent_path().string(), &folder), qt::noErr);
  EXPECT_FALSE(folder);
  // The same file opens with a plain path, which shows that the failures above came from the
  // arguments and not from the file.
  qt::OwnedMovie opened;
  EXPECT_EQ(qt::NewMovieFromFilePath(real, &opened), qt::noErr);
  EXPECT_TRUE(opened);
}

TEST(MovieFacts, NewMovieIsEmptyAtTimeScale600) {
  qt::OwnedMovie movie = qt::NewMovie(0);
  ASSERT_TRUE(movie);
  EXPECT_EQ(qt::GetMovieTimeScale(movie.get()), 600);
  EXPECT_EQ(qt::GetMovieDuration(movie.get()), 0);
  EXPECT_EQ(qt::GetMovieTrackCount(movie.get()), 0);
  // Ownership passes into DisposeMovie, so movie must not be used after this line.
  qt::DisposeMovie(std::move(movie));
  EXPECT_EQ(qt::GetMoviesError(), qt::noErr);
}

}  // namespace
