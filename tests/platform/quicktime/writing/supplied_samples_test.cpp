// Samples added by reference to bytes in files the caller supplies: flattened movie atom first,
// each sample copied from its own file, and every way the supplier or its files can fail leaving
// no file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "platform/quicktime/api/sample_references.h"
#include "tests/platform/quicktime/writing/writer_oracle.h"
#include "tests/support/md5.h"
#include "tests/support/movie_builder.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHeader = 100;  // bytes before each file's sample
// 16 by 8 pixels at 4 bytes each, so 512 bytes. It is also the stride of the supplied space:
// sample 3 starts at offset 1536.
constexpr std::size_t kSample = 16 * 8 * 4;
constexpr int kFrames = 5;

// One file per frame: a header of junk, then the frame's bytes.
struct FrameFiles {
  std::string dir;
  // Kept in memory as well as on disk, so a test can compare what a movie gives back without
  // reading the frame files again.
  std::vector<wtest::Bytes> samples;
  std::string path(std::size_t i) const { return dir + "/frame_" + std::to_string(i) + ".bin"; }
};

// The folder must already exist. Each file comes out as 100 bytes of 'h' followed by 512 bytes of
// sample, 612 in all, with nothing behind the sample; a read that starts one byte late therefore
// runs off the end.
FrameFiles WriteFrameFiles(const std::string& dir) {
  FrameFiles f{dir, {}};
  for (int i = 0; i < kFrames; ++i) {
    f.samples.push_back(m2dtest::sampleBytes(1, static_cast<std::size_t>(i), kSample));
    std::ofstream out(f.path(static_cast<std::size_t>(i)), std::ios::binary);
    const std::string junk(kHeader, 'h');
    out.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    out.write(reinterpret_cast<const char*>(f.samples.back().data()), kSample);
  }
  return f;
}

// Sample i at offset i * kSample of the supplied space, found in file i after its header.
class FrameSupplier : public qt::SampleDataSupplier {
 public:
  // Holds a reference, not a copy, so the FrameFiles must outlive the supplier.
  explicit FrameSupplier(const FrameFiles& files) : files_(files) {}
  // Runs after the place has been filled in, so a test can spoil one field and leave the rest
  // right. What it returns becomes the supplier's answer. Left empty, the supplier succeeds.
  std::function<qt::OSErr(std::size_t frame, qt::SuppliedDataPlace*)> tamper;

  // Turns an offset in the supplied space into a file and a position there. Offset 1100 with 512
  // bytes wanted falls in frame 2, 76 bytes into its sample: the place is frame_2.bin at 176, and
  // 436 bytes are offered.
  qt::OSErr locateSuppliedData(std::uint64_t offset, std::uint64_t wanted, qt::SuppliedDataPlace* place) override {
    const std::size_t frame = static_cast<std::size_t>(offset / kSample);
    place->path = files_.path(frame);
    place->offset = kHeader + offset % kSample;
    // Cut at the end of the sample, because the next one lies in another file. A caller wanting
    // more has to ask again from the new offset.
    place->size = std::min<std::uint64_t>(wanted, kSample - offset % kSample);
    // Counted before tamper runs, so calls that are made to fail count too.
    ++calls;
    return tamper ? tamper(frame, place) : qt::noErr;
  }
  int calls = 0;

 private:
  const FrameFiles& files_;
};

// A movie of one r10k track whose samples are all supplied.
qt::OwnedMovie SuppliedMovie() {
  qt::OwnedMovie movie = qt::NewMovie(0);
  // Track sizes are 16.16 fixed-point numbers, hence the shifts.
  qt::Track track = qt::NewMovieTrack(movie.get(), 16 << 16, 8 << 16, 0);
  // The media's time scale is 24, so a sample of duration 1 lasts 1/24 second. The supplied-data
  // subtype stands where a file would be named: the media has no data reference of its own, which
  // is why the handle is null.
  qt::Media media = qt::NewTrackMedia(track, qt::VideoMediaType, 24, nullptr, qt::SuppliedDataHandlerSubType);
  EXPECT_NE(media, nullptr) << qt::GetMoviesErrorText();
  EXPECT_EQ(qt::BeginMediaEdits(media), qt::noErr);
  const auto desc = m2dtest::imageDescription(qt::FOUR_CHAR_CODE("R10k"), 16, 8, 24, "R10k", {}, 0);
  qt::OwnedHandle d = qt::NewHandleFromBytes(desc.data(), desc.size());
  // Five separate references at offsets 0, 512, 1024, 1536 and 2048, matching the arithmetic in
  // FrameSupplier. No sample bytes pass through here.
  for (int i = 0; i < kFrames; ++i) {
    // Starts at -1 so that a time which is never written back shows up even for the first sample,
    // whose right answer is 0.
    qt::TimeValue at = -1;
    EXPECT_EQ(qt::AddMediaSampleReference(media, static_cast<long>(i * kSample), kSample, 1, d.get(), 1, 0, &at),
              qt::noErr)
        << qt::GetMoviesErrorText();
    EXPECT_EQ(at, i);
  }
  EXPECT_EQ(qt::EndMediaEdits(media), qt::noErr);
  // Adding samples to the media does not place them in the track; this edit does. It spans kFrames
  // units, one per sample, at rate 1.0 (0x10000 in fixed point).
  EXPECT_EQ(qt::InsertMediaIntoTrack(track, 0, 0, kFrames, 0x10000), qt::noErr);
  return movie;
}

// Stops at the first error, so a path that cannot be made into a data reference never reaches the
// supplier. The flags ask for the movie atom ahead of the media data and for an existing file at
// the path to be replaced.
qt::OSErr Flatten(qt::Movie movie, qt::SampleDataSupplier& supplier, const std::string& path) {
  qt::OwnedHandle ref;
  qt::OSType type = 0;
  if (qt::OSErr e = qt::QTNewDataReferenceFromFullPathCFString(path, qt::kQTNativeDefaultPathStyle, 0, &ref, &type);
      e != qt::noErr)
    return e;
  return qt::FlattenMovieWithSuppliedData(movie, supplier,
                                          qt::flattenAddMovieToDataFork | qt::flattenForceMovieResourceBeforeMovieData,
                                          ref.get(), type, 0, qt::createMovieFileDeleteCurFile);
}

}  // namespace

TEST(SuppliedSamples, FlattenCopiesEachSampleFromItsFileBehindTheMovieAtom) {
  const std::string dir = wtest::ScratchDir("supplied_samples");
  const FrameFiles files = WriteFrameFiles(dir);
  FrameSupplier supplier(files);
  qt::OwnedMovie movie = SuppliedMovie();
  const std::string out = dir + "/out.mov";
  ASSERT_EQ(Flatten(movie.get(), supplier, out), qt::noErr) << qt::GetMoviesErrorText();
  // One call per sample: each 512-byte sample is asked for whole, not in pieces.
  EXPECT_EQ(supplier.calls, kFrames);

  std::vector<std::string> order;
  // With moov ahead of mdat, the sample offsets in the movie atom must already allow for the
  // atom's own size. The read-back below would show wrong bytes if they did not.
  for (const auto& atom : m2dtest::TopLevelAtoms(out)) order.push_back(atom.type);
  EXPECT_EQ(order, (std::vector<std::string>{"ftyp", "moov", "mdat"}));

  // Our reader and ffmpeg both find every frame's bytes, in order.
  qt::OwnedMovie back;
  ASSERT_EQ(qt::NewMovieFromFilePath(out, &back), qt::noErr) << qt::GetMoviesErrorText();
  qt::OSErr e = qt::noErr;
  qt::Track video = qt::GetMovieIndTrackType(back.get(), 1, qt::VideoMediaType, qt::movieTrackMediaType);
  EXPECT_EQ(wtest::AllSamples(qt::GetTrackMedia(video), &e), files.samples);
  EXPECT_EQ(e, qt::noErr);
  std::vector<std::string> expected;
  // Built in the form ffmpeg's packet lines are compared in: the size, a comma and the MD5, such
  // as "512, " and then 32 hex digits.
  for (const auto& s : files.samples) expected.push_back(std::to_string(s.size()) + ", " + m2dtest::Md5Hex(s));
  std::vector<std::string> packets = wtest::PacketHashes(out, 0);
  // ffmpeg pads the size column with blanks on the left, which the expected strings do not have.
  for (auto& p : packets) p.erase(0, p.find_first_not_of(' '));
  EXPECT_EQ(packets, expected);
}

// Each case spoils one frame's place through tamper and leaves the others right. The failing frame
// is never the first, so the flatten can already be under way when it meets the error.
TEST(SuppliedSamples, AFailingSupplierOrFileLeavesNoMovie) {
  struct Case {
    const char* name;
    std::function<qt::OSErr(std::size_t, qt::SuppliedDataPlace*)> tamper;
    qt::OSErr status;  // 0: any failure
  };
  const Case cases[] = {
      {"supplier stops", [](std::size_t f, qt::SuppliedDataPlace*) { return f == 3 ? qt::userCanceledErr : qt::noErr; },
       qt::userCanceledErr},
      {"missing file",
       [](std::size_t f, qt::SuppliedDataPlace* p) {
         if (f == 2) p->path += ".gone";
         return qt::noErr;
       },
       0},
      {"piece past the file's end",
       [](std::size_t f, qt::SuppliedDataPlace* p) {
         // The sample ends exactly at byte 612 of its file, so moving the start by one asks for
         // byte 613.
         if (f == 4) p->offset += 1;
         return qt::noErr;
       },
       0},
      {"no bytes given",
       [](std::size_t f, qt::SuppliedDataPlace* p) {
         // An answer of success with no bytes would never move the copy forward, so it has to
         // count as a failure.
         if (f == 1) p->size = 0;
         return qt::noErr;
       },
       0},
      {"more bytes than wanted",
       [](std::size_t f, qt::SuppliedDataPlace* p) {
         if (f == 1) p->size += 4;
         return qt::noErr;
       },
       0},
  };
  const std::string dir = wtest::ScratchDir("supplied_samples_failing");
  // Written once for all the cases, since tamper changes the answer given and not the files
  // themselves.
  const FrameFiles files = WriteFrameFiles(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameSupplier supplier(files);
    supplier.tamper = c.tamper;
    qt::OwnedMovie movie = SuppliedMovie();
    const std::string out = dir + "/out.mov";
    const qt::OSErr e = Flatten(movie.get(), supplier, out);
    EXPECT_NE(e, qt::noErr);
    // The supplier's own error must come back unchanged. The other cases have no fixed code and
    // need only fail.
    if (c.status != 0) {
      EXPECT_EQ(e, c.status);
    }
    EXPECT_FALSE(fs::exists(out));
    std::size_t left = 0;
    // Adds 1 for each entry that is not a frame file, so a temporary under any name without the
    // .bin extension is noticed.
    for (const auto& entry : fs::directory_iterator(dir)) left += entry.path().extension() != ".bin";
    EXPECT_EQ(left, 0u) << "a temporary file was left";
  }
}

TEST(SuppliedSamples, AreNeitherReadNorStoredOutsideAFlattenedMovie) {
  const std::string dir = wtest::ScratchDir("supplied_samples_refused");
  qt::OwnedMovie movie = SuppliedMovie();
  qt::Media media = qt::GetTrackMedia(qt::GetMovieIndTrack(movie.get(), 1));
  qt::OwnedHandle data = qt::NewHandle(0);
  // No supplier takes part in a plain read, so there is nowhere to fetch the sample from and the
  // call must fail.
  EXPECT_NE(
      qt::GetMediaSample(media, data.get(), 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
      qt::noErr);

  qt::OwnedHandle ref;
  qt::OSType type = 0;
  ASSERT_EQ(
      qt::QTNewDataReferenceFromFullPathCFString(dir + "/saved.mov", qt::kQTNativeDefaultPathStyle, 0, &ref, &type),
      qt::noErr);
  qt::DataHandler dh;
  ASSERT_EQ(qt::CreateMovieStorage(ref.get(), type, 0, -1, qt::createMovieFileDeleteCurFile, &dh, nullptr), qt::noErr);
  // A saved movie would hold references that no file can satisfy. The error text must mention
  // flattening, which is the way such a movie can be written.
  EXPECT_NE(qt::AddMovieToStorage(movie.get(), dh), qt::noErr);
  EXPECT_NE(qt::GetMoviesErrorText().find("flattened"), std::string::npos) << qt::GetMoviesErrorText();
  // Closing succeeds although the add failed, and still leaves no file at the path.
  EXPECT_EQ(qt::CloseMovieStorage(std::move(dh)), qt::noErr);
  EXPECT_FALSE(fs::exists(dir + "/saved.mov"));
}

TEST(SuppliedSamples, ReferencesAreCheckedWhenAdded) {
  // SuppliedMovie has already ended its media edits, so the first add below is refused until
  // BeginMediaEdits is called again.
  qt::OwnedMovie movie = SuppliedMovie();
  qt::Media media = qt::GetTrackMedia(qt::GetMovieIndTrack(movie.get(), 1));
  const auto desc = m2dtest::imageDescription(qt::FOUR_CHAR_CODE("R10k"), 16, 8, 24, "R10k", {}, 0);
  qt::OwnedHandle d = qt::NewHandleFromBytes(desc.data(), desc.size());
  EXPECT_NE(qt::AddMediaSampleReference(media, 0, kSample, 1, d.get(), 1, 0, nullptr), qt::noErr);  // not editing
  ASSERT_EQ(qt::BeginMediaEdits(media), qt::noErr);
  EXPECT_NE(qt::AddMediaSampleReference(media, -1, kSample, 1, d.get(), 1, 0, nullptr), qt::noErr);
  // 513 bytes cannot be shared evenly between two samples.
  EXPECT_NE(qt::AddMediaSampleReference(media, 0, kSample + 1, 1, d.get(), 2, 0, nullptr), qt::noErr);
  // The offset itself fits a long, but offset plus size would overflow it.
  EXPECT_NE(qt::AddMediaSampleReference(media, std::numeric_limits<long>::max(), kSample, 1, d.get(), 1, 0, nullptr),
            qt::noErr);
  // Differs from desc only in the last argument, 2 instead of 0, and that alone must bring
  // badDataRefIndex.
  const auto badRef = m2dtest::imageDescription(qt::FOUR_CHAR_CODE("R10k"), 16, 8, 24, "R10k", {}, 2);
  qt::OwnedHandle b = qt::NewHandleFromBytes(badRef.data(), badRef.size());
  EXPECT_EQ(qt::AddMediaSampleReference(media, 0, kSample, 1, b.get(), 1, 0, nullptr), qt::badDataRefIndex);
  // Still the five samples from SuppliedMovie: a refused reference adds nothing.
  EXPECT_EQ(qt::GetMediaSampleCount(media), kFrames);
}
