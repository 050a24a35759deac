// The editing calls on a movie in memory and the atom tree they write: sample descriptions and
// their data references, samples and their flags, edits, track references, headers; and the
// writer's atoms, whose written bytes are exactly their computed sizes.
#include <gtest/gtest.h>

#include <functional>

#include "platform/quicktime/atoms/container_atoms.h"
#include "platform/quicktime/model/movie.h"
#include "platform/quicktime/storage/movie_storage.h"
#include "tests/platform/quicktime/writing/writer_oracle.h"
#include "tests/support/movie_builder.h"

namespace {

using qt::engine::ByteReader;
using qt::engine::ByteWriter;
using qt::engine::MovieAtom;

// Builds small movies in memory with the editing calls, then checks the records those calls leave
// and the atom tree they turn into. Most tests start from a Fresh, which holds one movie, one
// track and one media; they open an edit session, add samples, sometimes lay the media into the
// track, and go through WrittenMovieAtom to see what is written. The track and media are plain
// pointers beside the owned movie, and no edit session is open yet, so a test calls
// BeginMediaEdits before AddMediaSample. Later tests skip the movie and exercise single atoms or
// data references directly.
struct Fresh {
  qt::OwnedMovie movie = qt::NewMovie(0);
  qt::Track track = nullptr;
  qt::Media media = nullptr;
  explicit Fresh(qt::OSType type = qt::VideoMediaType, qt::TimeScale scale = 2400) {
    // Track dimensions are 16.16 fixed point, so 16 << 16 is 16 pixels. They match the 16 by 8
    // picture that VideoDesc describes.
    track = qt::NewMovieTrack(movie.get(), 16 << 16, 8 << 16, 0);
    media = qt::NewTrackMedia(track, type, scale, nullptr, 0);
  }
};

qt::OwnedHandle HandleOf(const wtest::Bytes& b) { return qt::NewHandleFromBytes(b.data(), b.size()); }

// The refIndex ends up in bytes 14 and 15 of the description, after the 4-byte size, the 4-byte
// format and 6 reserved bytes. Tests read it back from there with LoadBE16.
wtest::Bytes VideoDesc(std::int16_t refIndex, qt::OSType codec = qt::FOUR_CHAR_CODE("r10k")) {
  return m2dtest::imageDescription(codec, 16, 8, 24, "test", {m2dtest::ext::dpxE(0)}, refIndex);
}

// The movie atom as PutMovieIntoHandle gives it, parsed back.
MovieAtom WrittenMovieAtom(qt::Movie m) {
  qt::OwnedHandle h = qt::NewHandle(0);
  // EXPECT is used throughout because gtest's ASSERT macros need a function that returns void.
  // After a failure the function therefore carries on and returns whatever was parsed.
  EXPECT_EQ(qt::PutMovieIntoHandle(m, h.get()), qt::noErr);
  ByteReader r(std::span<const std::uint8_t>(h->data(), h->size()));
  qt::engine::AtomHeader head;
  ByteReader payload;
  MovieAtom moov;
  EXPECT_TRUE(qt::engine::ReadChild(r, &head, &payload));
  EXPECT_EQ(head.type, qt::FOUR_CHAR_CODE("moov"));
  EXPECT_TRUE(qt::engine::ParseWhole(moov, payload, head.type));
  // The handle must hold one movie atom and nothing behind it.
  EXPECT_EQ(r.remaining(), 0u);
  return moov;
}

TEST(AddMediaSample, DescriptionWithoutDataReferenceIsStoredWithIndexOneAndASelfReference) {
  Fresh f(qt::TimeCodeMediaType, 2400);
  ASSERT_EQ(qt::BeginMediaEdits(f.media), qt::noErr);
  const auto desc = m2dtest::timecodeDescription({qt::tc24HourMax, 2400, 100, 24, 0}, 0, 0);
  auto d = HandleOf(desc);
  auto s = HandleOf({0, 0, 0, 0});
  ASSERT_EQ(qt::AddMediaSample(f.media, s.get(), 0, 4, 2400, d.get(), 1, 0, nullptr), qt::noErr);
  ASSERT_EQ(qt::EndMediaEdits(f.media), qt::noErr);
  ASSERT_EQ(f.media->descriptions.size(), 1u);
  // Offset 14 is the data reference index. The description went in without one, and the stored
  // copy already names entry 1 before anything is written.
  EXPECT_EQ(qt::engine::LoadBE16(f.media->descriptions[0].data() + 14), 1);
  const MovieAtom moov = WrittenMovieAtom(f.movie.get());
  // The reference points into moov, so the parsed atom has to stay a named local for as long as
  // dref is used.
  const auto& dref = moov.tracks.at(0).mdia->minf->dinf->dref->entries;
  ASSERT_EQ(dref.size(), 1u);
  EXPECT_TRUE(dref[0].selfReference());
  // In memory the description reads back with index 1 too.
  EXPECT_EQ(qt::engine::LoadBE16(moov.tracks[0].mdia->minf->stbl->stsd->entries[0].data() + 14), 1);
}

TEST(AddMediaSample, EqualDescriptionsAreSharedADifferentOneIsAdded) {
  Fresh f;
  ASSERT_EQ(qt::BeginMediaEdits(f.media), qt::noErr);
  auto a = HandleOf(VideoDesc(1));
  auto b = HandleOf(VideoDesc(1, qt::FOUR_CHAR_CODE("r210")));
  auto data = HandleOf(wtest::Bytes(64, 9));
  // The order matters: the first description comes back after a different one has been used, which
  // tells sharing with the latest description from sharing with any earlier one.
  for (qt::Handle d : {a.get(), a.get(), b.get(), b.get(), a.get()})
    ASSERT_EQ(qt::AddMediaSample(f.media, data.get(), 0, 64, 100, d, 1, 0, nullptr), qt::noErr);
  // Three rather than two: the repeats directly after an equal description share it, but the last
  // call finds b as the latest and stores a again as number 3.
  EXPECT_EQ(qt::GetMediaSampleDescriptionCount(f.media), 3);
  std::vector<std::uint32_t> perChunk;
  // Each of the five calls makes a chunk of its own, and a chunk carries the 1-based index of its
  // description.
  for (const auto& c : f.media->samples.chunks()) perChunk.push_back(c.descriptionIndex);
  EXPECT_EQ(perChunk, (std::vector<std::uint32_t>{1, 1, 2, 2, 3}));
}

TEST(AddMediaSample, SeveralSamplesInOneCallShareTheBytesEvenlyAndKeepTheirFlags) {
  Fresh f;
  ASSERT_EQ(qt::BeginMediaEdits(f.media), qt::noErr);
  auto d = HandleOf(VideoDesc(1));
  // 67 bytes: the first call skips 7 and takes 60 as three samples of 20, and the second takes the
  // 7 that were skipped.
  wtest::Bytes bytes(3 * 20 + 7);
  // Each byte equals its own position, so a sample read from the wrong offset cannot compare
  // equal.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  auto data = HandleOf(bytes);
  qt::TimeValue first = -1, second = -1;
  // The size of 60 covers all three samples, while the duration of 100 applies to each one.
  ASSERT_EQ(qt::AddMediaSample(f.media, data.get(), 7, 60, 100, d.get(), 3, qt::mediaSampleNotSync, &first), qt::noErr);
  ASSERT_EQ(qt::AddMediaSample(f.media, data.get(), 0, 7, 50, d.get(), 1, 0, &second), qt::noErr);
  ASSERT_EQ(qt::EndMediaEdits(f.media), qt::noErr);
  EXPECT_EQ(first, 0);
  // Three samples of 100 units come first, so the fourth starts at 300 and the media ends at 350.
  EXPECT_EQ(second, 300);
  ASSERT_EQ(qt::GetMediaSampleCount(f.media), 4);
  EXPECT_EQ(qt::GetMediaDuration(f.media), 350);
  for (long i = 1; i <= 3; ++i) {
    const auto s = wtest::ReadSample(f.media, i);
    ASSERT_EQ(s.status, qt::noErr) << qt::GetMoviesErrorText();
    // Sample i covers bytes 7 + 20(i - 1) up to 7 + 20i; sample 2, for instance, is bytes 27 to
    // 46.
    EXPECT_EQ(s.bytes, wtest::Bytes(bytes.begin() + 7 + 20 * (i - 1), bytes.begin() + 7 + 20 * i)) << i;
    EXPECT_EQ(s.flags & qt::mediaSampleNotSync, qt::mediaSampleNotSync) << i;
  }
  const auto last = wtest::ReadSample(f.media, 4);
  EXPECT_EQ(last.bytes, wtest::Bytes(bytes.begin(), bytes.begin() + 7));
  EXPECT_EQ(last.flags & qt::mediaSampleNotSync, 0);
  // Only the samples marked sync are in the written stss.
  const MovieAtom moov = WrittenMovieAtom(f.movie.get());
  // In the file format a missing stss means that every sample is sync, so with three samples
  // marked otherwise the table has to be present.
  ASSERT_TRUE(moov.tracks[0].mdia->minf->stbl->stss);
  EXPECT_EQ(moov.tracks[0].mdia->minf->stbl->stss->sampleNumbers, (std::vector<std::uint32_t>{4}));
}

TEST(AddMediaSample, RefusesWhatItCannotStore) {
  // Each call receives its own Fresh with an edit session already open, so a case only has to set
  // up the one thing that makes its call fail.
  struct Case {
    const char* what;
    std::function<qt::OSErr(Fresh&)> call;
    qt::OSErr expected;
  };
  const auto desc = VideoDesc(1);
  const std::vector<Case> cases = {
      {"not editing",
       [&](Fresh& f) {
         // The loop below has opened the session, so this case closes it again before adding.
         qt::EndMediaEdits(f.media);
         auto d = HandleOf(desc);
         auto s = HandleOf({1, 2, 3, 4});
         return qt::AddMediaSample(f.media, s.get(), 0, 4, 1, d.get(), 1, 0, nullptr);
       },
       qt::invalidEditState},
      {"no data",
       [&](Fresh& f) {
         auto d = HandleOf(desc);
         return qt::AddMediaSample(f.media, nullptr, 0, 4, 1, d.get(), 1, 0, nullptr);
       },
       qt::paramErr},
      {"bytes past the handle",
       [&](Fresh& f) {
         auto d = HandleOf(desc);
         auto s = HandleOf({1, 2, 3, 4});
         // Offset 2 plus 4 bytes ends at 6, past the 4 bytes in the handle.
         return qt::AddMediaSample(f.media, s.get(), 2, 4, 1, d.get(), 1, 0, nullptr);
       },
       qt::paramErr},
      {"size not a multiple of the count",
       [&](Fresh& f) {
         auto d = HandleOf(desc);
         auto s = HandleOf({1, 2, 3, 4, 5});
         // Five bytes cannot be split evenly between two samples.
         return qt::AddMediaSample(f.media, s.get(), 0, 5, 1, d.get(), 2, 0, nullptr);
       },
       qt::paramErr},
      {"no such data reference",
       [&](Fresh& f) {
         // The description names data reference 3, an entry this media does not have.
         auto d = HandleOf(VideoDesc(3));
         auto s = HandleOf({1, 2, 3, 4});
         return qt::AddMediaSample(f.media, s.get(), 0, 4, 1, d.get(), 1, 0, nullptr);
       },
       qt::badDataRefIndex},
      {"description shorter than its fixed part",
       [&](Fresh& f) {
         // Cut at 40 bytes, inside the 86-byte fixed part of an image description, while its size
         // field still states the full length.
         auto d = HandleOf(wtest::Bytes(desc.begin(), desc.begin() + 40));
         auto s = HandleOf({1, 2, 3, 4});
         return qt::AddMediaSample(f.media, s.get(), 0, 4, 1, d.get(), 1, 0, nullptr);
       },
       qt::invalidSampleDescription},
      {"no media",
       [&](Fresh&) {
         auto d = HandleOf(desc);
         auto s = HandleOf({1, 2, 3, 4});
         return qt::AddMediaSample(nullptr, s.get(), 0, 4, 1, d.get(), 1, 0, nullptr);
       },
       qt::invalidMedia},
  };
  for (const Case& c : cases) {
    Fresh f;
    qt::BeginMediaEdits(f.media);
    EXPECT_EQ(c.call(f), c.expected) << c.what;
    // The error code is read straight after the refused call, before the sample count is asked
    // for.
    EXPECT_EQ(qt::GetMoviesError(), c.expected) << c.what;
    EXPECT_EQ(qt::GetMediaSampleCount(f.media), 0) << c.what;
    // A refusal must leave no trace: no sample in the tables and no bytes waiting to be saved with
    // the movie.
    EXPECT_TRUE(f.media->unsaved.empty()) << c.what;
  }
}

TEST(InsertMediaIntoTrack, EditsInMovieTimeRoundedUpToCoverTheMedia) {
  // The expected length is mediaDuration * 600 / mediaScale, divided by the rate and rounded up.
  // For 1001 units at 30000 that is 20.02, so 21; for 101 units at 2400 and double rate it is
  // 12.625, so 13. Half rate, 0x8000, doubles 25 to 50.
  struct Case {
    qt::TimeScale mediaScale;
    qt::TimeValue mediaDuration;
    qt::Fixed rate;
    std::uint64_t movieDuration;  // movie time scale 600
  };
  for (const Case& c : {Case{2400, 100, 0x10000, 25}, Case{30000, 1001, 0x10000, 21}, Case{2400, 100, 0x8000, 50},
                        Case{48000, 48000, 0x10000, 600}, Case{2400, 101, 0x20000, 13}}) {
    Fresh f(qt::VideoMediaType, c.mediaScale);
    qt::BeginMediaEdits(f.media);
    auto d = HandleOf(VideoDesc(1));
    auto s = HandleOf({1, 2, 3, 4});
    ASSERT_EQ(qt::AddMediaSample(f.media, s.get(), 0, 4, c.mediaDuration, d.get(), 1, 0, nullptr), qt::noErr);
    ASSERT_EQ(qt::InsertMediaIntoTrack(f.track, 0, 0, c.mediaDuration, c.rate), qt::noErr);
    ASSERT_EQ(f.track->edits.edits().size(), 1u);
    EXPECT_EQ(f.track->edits.edits()[0].duration, c.movieDuration) << c.mediaScale << " " << c.mediaDuration;
    EXPECT_EQ(qt::GetTrackDuration(f.track), static_cast<qt::TimeValue>(c.movieDuration));
    // The track header counts in movie time, not media time, so it carries the same rounded-up
    // number as the edit.
    EXPECT_EQ(WrittenMovieAtom(f.movie.get()).tracks[0].tkhd->duration, c.movieDuration);
  }
}

TEST(InsertMediaIntoTrack, AppendsAtTheEndAndRefusesTimesOutsideTheMedia) {
  Fresh f;
  qt::BeginMediaEdits(f.media);
  auto d = HandleOf(VideoDesc(1));
  auto s = HandleOf({1, 2, 3, 4});
  ASSERT_EQ(qt::AddMediaSample(f.media, s.get(), 0, 4, 100, d.get(), 4, 0, nullptr), qt::noErr);  // 4 x 1 byte
  // The media lasts 4 x 100 = 400 units, and 300 + 200 would end at 500.
  EXPECT_EQ(qt::InsertMediaIntoTrack(f.track, 0, 300, 200, 0x10000), qt::timeNotInMedia);
  // A rate of zero is refused, since the edit's length comes from dividing by the rate.
  EXPECT_EQ(qt::InsertMediaIntoTrack(f.track, 0, 0, 100, 0), qt::paramErr);
  // A negative media time is refused, although -1 as the track start further down is accepted and
  // means the end of the track.
  EXPECT_EQ(qt::InsertMediaIntoTrack(f.track, 0, -1, 100, 0x10000), qt::paramErr);
  {
    // 2^31 - 1 seconds of media at 1/65536 of the normal rate, in a movie counting 2^31 - 1 units a
    // second: an edit no movie time can hold.
    Fresh g(qt::VideoMediaType, 1);
    qt::BeginMediaEdits(g.media);
    ASSERT_EQ(qt::AddMediaSample(g.media, s.get(), 0, 4, 0x7FFFFFFF, d.get(), 1, 0, nullptr), qt::noErr);
    g.movie->mvhd.timeScale = 0x7FFFFFFF;
    // The length works out near 2^31 x 2^31 x 2^16 = 2^78 movie units, beyond even 64 bits, so the
    // call has to refuse it rather than store a wrapped value.
    EXPECT_EQ(qt::InsertMediaIntoTrack(g.track, 0, 0, 0x7FFFFFFF, 1), qt::invalidSampleTable);
    EXPECT_TRUE(g.track->edits.edits().empty());
  }
  // None of the refused calls above may have left an edit behind, or the positions checked below
  // would shift.
  EXPECT_TRUE(f.track->edits.edits().empty());
  ASSERT_EQ(qt::InsertMediaIntoTrack(f.track, 0, 200, 200, 0x10000), qt::noErr);
  // A track start of -1 appends. The first edit took 200 media units at 2400 per second, which is
  // 50 units of movie time, so this one starts at 50.
  ASSERT_EQ(qt::InsertMediaIntoTrack(f.track, -1, 0, 200, 0x10000), qt::noErr);
  const auto& e = f.track->edits.edits();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].mediaTime, 200);
  EXPECT_EQ(e[1].trackStart, 50);
  EXPECT_EQ(e[1].mediaTime, 0);
  const MovieAtom moov = WrittenMovieAtom(f.movie.get());
  const auto& elst = moov.tracks[0].edts->elst->entries;
  ASSERT_EQ(elst.size(), 2u);
  // An elst entry stores no start of its own; the place of an edit follows from the durations
  // before it. Order and durations therefore carry the whole layout into the file.
  EXPECT_EQ(elst[0].trackDuration, 50u);
  EXPECT_EQ(elst[0].mediaTime, 200);
  EXPECT_EQ(elst[1].mediaTime, 0);
}

// Reference indexes are 1-based and counted separately for each type. Repeating a reference
// returns the index it already has, and a track can refer neither to itself nor to a track of
// another movie.
TEST(AddTrackReference, IndexesPerTypeOnceEachAndOnlyWithinTheMovie) {
  qt::OwnedMovie m = qt::NewMovie(0);
  qt::Track v = qt::NewMovieTrack(m.get(), 0, 0, 0);
  qt::Track a = qt::NewMovieTrack(m.get(), 0, 0, 0);
  qt::Track b = qt::NewMovieTrack(m.get(), 0, 0, 0);
  qt::OwnedMovie other = qt::NewMovie(0);
  qt::Track stranger = qt::NewMovieTrack(other.get(), 0, 0, 0);
  EXPECT_EQ(qt::GetTrackID(a) + 1, qt::GetTrackID(b));
  long index = 0;
  EXPECT_EQ(qt::AddTrackReference(v, a, qt::TimeCodeTrackReferenceType, &index), qt::noErr);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(qt::AddTrackReference(v, b, qt::TimeCodeTrackReferenceType, &index), qt::noErr);
  EXPECT_EQ(index, 2);
  // Adding a again gives back index 1, and the count checked below stays at 2.
  EXPECT_EQ(qt::AddTrackReference(v, a, qt::TimeCodeTrackReferenceType, &index), qt::noErr);
  EXPECT_EQ(index, 1);
  // A different reference type starts its own numbering, so b is number 1 here although it is
  // number 2 among the timecode references.
  EXPECT_EQ(qt::AddTrackReference(v, b, qt::FOUR_CHAR_CODE("chap"), &index), qt::noErr);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(qt::AddTrackReference(v, v, qt::TimeCodeTrackReferenceType, &index), qt::paramErr);
  EXPECT_EQ(qt::AddTrackReference(v, stranger, qt::TimeCodeTrackReferenceType, &index), qt::paramErr);
  EXPECT_EQ(qt::GetTrackReferenceCount(v, qt::TimeCodeTrackReferenceType), 2);
  EXPECT_EQ(qt::GetTrackReference(v, qt::TimeCodeTrackReferenceType, 2), b);
  const MovieAtom moov = WrittenMovieAtom(m.get());
  const auto& tref = moov.tracks[0].tref->groups;
  // One group for each type, in the order the types were first used. The refused calls add
  // nothing.
  ASSERT_EQ(tref.size(), 2u);
  EXPECT_EQ(tref[0].trackIDs, (std::vector<std::uint32_t>{static_cast<std::uint32_t>(qt::GetTrackID(a)),
                                                          static_cast<std::uint32_t>(qt::GetTrackID(b))}));
}

TEST(NewMovieTrack, NoTrackWhenTrackIDsRunOut) {
  qt::OwnedMovie m = qt::NewMovie(0);
  // 0xFFFFFFFE is the last ID handed out. The call after it must fail and leave the track count at
  // 1.
  m->mvhd.nextTrackID = 0xFFFFFFFE;
  qt::Track last = qt::NewMovieTrack(m.get(), 0, 0, 0);
  ASSERT_TRUE(last);
  EXPECT_EQ(static_cast<std::uint32_t>(qt::GetTrackID(last)), 0xFFFFFFFEu);
  EXPECT_EQ(qt::NewMovieTrack(m.get(), 0, 0, 0), nullptr);
  EXPECT_NE(qt::GetMoviesError(), qt::noErr);
  EXPECT_EQ(qt::GetMovieTrackCount(m.get()), 1);
}

// Video and sound have media headers of their own, and the other three types share the generic
// gmhd. A second media on the same track is refused, as is a time scale of zero.
TEST(NewTrackMedia, OneMediaPerTrackWithAPositiveTimeScaleAndItsHeaders) {
  struct Case {
    qt::OSType type;
    const char* header;
  };
  for (const Case& c :
       {Case{qt::VideoMediaType, "vmhd"}, Case{qt::SoundMediaType, "smhd"}, Case{qt::TimeCodeMediaType, "gmhd"},
        Case{qt::MPEGMediaType, "gmhd"}, Case{qt::ClosedCaptionMediaType, "gmhd"}}) {
    Fresh f(c.type, 600);
    ASSERT_TRUE(f.media) << qt::GetMoviesErrorText();
    const MovieAtom moov = WrittenMovieAtom(f.movie.get());
    const auto& mdia = *moov.tracks.at(0).mdia;
    EXPECT_EQ(mdia.hdlr->componentSubtype, c.type);
    EXPECT_EQ(qt::engine::FourCCText(mdia.minf->mediaHeader->type()), c.header);
    EXPECT_EQ(mdia.mdhd->timeScale, 600u);
    // The track already has its media, so even an identical request returns null and sets
    // paramErr.
    EXPECT_EQ(qt::NewTrackMedia(f.track, c.type, 600, nullptr, 0), nullptr);
    EXPECT_EQ(qt::GetMoviesError(), qt::paramErr);
  }
  qt::OwnedMovie m = qt::NewMovie(0);
  qt::Track t = qt::NewMovieTrack(m.get(), 0, 0, 0);
  EXPECT_EQ(qt::NewTrackMedia(t, qt::VideoMediaType, 0, nullptr, 0), nullptr);
  EXPECT_EQ(qt::GetMoviesError(), qt::paramErr);
}

TEST(Editing, TracksAddedToAMovieReadFromAFileGetNewIDsAndKeepTheRest) {
  qt::OwnedMovie m = wtest::OpenMovie(wtest::Fixture("audio_first.mov"));
  ASSERT_TRUE(m) << qt::GetMoviesErrorText();
  const long before = qt::GetMovieTrackCount(m.get());
  std::uint32_t maxID = 0;
  // The highest ID is searched for because the order of tracks in a file need not follow their
  // IDs.
  for (const auto& t : m->tracks) maxID = std::max(maxID, t->tkhd.trackID);
  qt::Track t = qt::NewMovieTrack(m.get(), 0, 0, 0);
  ASSERT_TRUE(t);
  EXPECT_EQ(static_cast<std::uint32_t>(qt::GetTrackID(t)), maxID + 1);
  EXPECT_EQ(qt::GetMovieTrackCount(m.get()), before + 1);
  const MovieAtom moov = WrittenMovieAtom(m.get());
  EXPECT_EQ(moov.tracks.size(), static_cast<std::size_t>(before + 1));
  // If the file's highest ID were 2, the new track would get 3 and the header would promise 4 for
  // the next one.
  EXPECT_EQ(moov.mvhd->nextTrackID, maxID + 2);
  // Atoms of the movie that the model does not interpret are kept in others, and adding a track
  // must not drop them.
  EXPECT_EQ(moov.others.size(), m->others.size());
}

// A movie whose data lies past 4 GiB gets co64 tables, and only then; offsets survive exactly.
TEST(MovieToAtoms, ChunkOffsetsPast4GiBUse64BitTables) {
  // The second base is the boundary case: its first chunk still fits in 32 bits, but the next one
  // lands on 0x100000000, and one such offset makes the whole table 64-bit.
  for (std::uint64_t base :
       {std::uint64_t{0x1000}, std::uint64_t{0xFFFFFF00}, std::uint64_t{0x100000000}, std::uint64_t{0x2345678901}}) {
    Fresh f;
    qt::BeginMediaEdits(f.media);
    auto d = HandleOf(VideoDesc(1));
    auto s = HandleOf(wtest::Bytes(256, 1));
    for (int i = 0; i < 3; ++i)
      ASSERT_EQ(qt::AddMediaSample(f.media, s.get(), 0, 256, 100, d.get(), 1, 0, nullptr), qt::noErr);
    qt::engine::Placement p;
    // The placement supplies the offsets, so large positions can be tested without writing a large
    // file. Every chunk is one 256-byte sample, so chunk c begins at base + 256 * c.
    p.chunkOffset = [base](const qt::MediaRecord&, std::size_t c) { return base + 256 * c; };
    p.selfContained = true;
    const MovieAtom moov = qt::engine::MovieToAtoms(*f.movie, p);
    const auto bytes = qt::engine::SerializeMovieAtom(moov);
    EXPECT_EQ(bytes.size(), qt::engine::AtomSize(moov));
    // ParseWhole takes the payload only, so the 8 bytes of size and type are skipped.
    ByteReader r(std::span<const std::uint8_t>(bytes).subspan(8));
    MovieAtom back;
    ASSERT_TRUE(qt::engine::ParseWhole(back, r, back.type()));
    const auto& co = *back.tracks[0].mdia->minf->stbl->chunkOffsets;
    // The last chunk, at base + 512, has the highest offset and so decides the width.
    EXPECT_EQ(co.wide, base + 512 > 0xFFFFFFFFull) << base;
    EXPECT_EQ(co.offsets, (std::vector<std::uint64_t>{base, base + 256, base + 512}));
  }
}

// Every atom the writer writes occupies exactly the size it computes for itself.
TEST(AtomSizes, WrittenBytesEqualTheComputedSize) {
  using namespace qt::engine;
  // Takes its atom by value and works for each atom type. The computed size has to match both the
  // number of bytes written and the big-endian size in the first four of them; if they differed, a
  // reader would look for the next atom in the wrong place.
  const auto check = [](const char* what, auto atom) {
    ByteWriter w;
    WriteAtom(w, atom);
    EXPECT_EQ(w.size(), AtomSize(atom)) << what;
    EXPECT_EQ(LoadBE32(w.bytes().data()), AtomSize(atom)) << what;
    // And it parses back whole.
    ByteReader r(std::span<const std::uint8_t>(w.bytes()).subspan(8));
    decltype(atom) back = atom;
    EXPECT_TRUE(ParseWhole(back, r, atom.type())) << what;
  };
  MovieHeaderAtom mvhd;
  check("mvhd v0", mvhd);
  // This duration does not fit in 32 bits, so it needs the 64-bit fields of version 1. The same
  // goes for the creation time and the durations set below.
  mvhd.duration = 1ull << 33;
  check("mvhd v1", mvhd);
  TrackHeaderAtom tkhd;
  check("tkhd v0", tkhd);
  tkhd.creationTime = 1ull << 40;
  check("tkhd v1", tkhd);
  MediaHeaderAtom mdhd;
  check("mdhd v0", mdhd);
  mdhd.duration = 1ull << 35;
  check("mdhd v1", mdhd);
  HandlerAtom hdlr;
  hdlr.setName("Video Media Handler");
  check("hdlr", hdlr);
  FileTypeAtom ftyp;
  check("ftyp", ftyp);
  EditListAtom elst;
  // In the first entry a media time of -1 marks an empty edit, which shows nothing for its
  // duration.
  elst.entries = {{100, -1, 0x10000}, {200, 5, 0x8000}};
  check("elst v0", elst);
  // The version belongs to the whole list, so a single long entry widens the others too.
  elst.entries.push_back({1ull << 33, 7, 0x10000});
  check("elst v1", elst);
  TimeToSampleAtom stts;
  stts.entries = {{3, 100}, {1, 0}};
  check("stts", stts);
  SyncSampleAtom stss;
  stss.sampleNumbers = {1, 5};
  check("stss", stss);
  SampleToChunkAtom stsc;
  stsc.entries = {{1, 2, 1}, {3, 1, 2}};
  check("stsc", stsc);
  SampleSizeAtom stsz;
  stsz.sizes = {4, 5, 6};
  // The count is a field of its own and has to be set to match the table.
  stsz.sampleCount = 3;
  check("stsz table", stsz);
  SampleSizeAtom stszConst;
  // With a constant size there is no table: 1000 samples still take 20 bytes, while the three
  // listed sizes above take 32.
  stszConst.constantSize = 2;
  stszConst.sampleCount = 1000;
  check("stsz constant", stszConst);
  ChunkOffsetAtom stco;
  stco.offsets = {8, 1000};
  check("stco", stco);
  // The same atom type serves both tables, and this flag selects 64-bit entries, which the offset
  // added next needs.
  stco.wide = true;
  stco.offsets.push_back(1ull << 34);
  check("co64", stco);
  SampleDescriptionAtom stsd;
  stsd.entries = {wtest::Bytes(20, 0)};
  // A sample description begins with its own size, so the blank 20-byte entry must say 20 for the
  // table to parse.
  qt::engine::StoreBE32(stsd.entries[0].data(), 20);
  check("stsd", stsd);
  DataReferenceAtom dref;
  dref.entries.push_back(StoreDataRef(DataRef{}, "/a/b.mov"));
  DataRef other;
  other.kind = DataRef::Kind::file;
  other.path = "/media/clips/c.mov";
  dref.entries.push_back(StoreDataRef(other, "/a/b.mov"));
  check("dref", dref);
  TrackReferenceAtom tref;
  tref.groups = {{qt::FOUR_CHAR_CODE("tmcd"), {2, 3}}};
  check("tref", tref);
  for (const RawAtom& header :
       {MakeVideoMediaHeader(), MakeSoundMediaHeader(), MakeTimecodeMediaHeader(), MakeBaseMediaHeader()})
    check(FourCCText(header.type()).c_str(), header);
}

// A reference to another file reads back as that file, from the movie's folder or any other.
TEST(DataReferences, OtherFilesAreStoredAsAliasRecordsThatResolveBack) {
  using namespace qt::engine;
  struct Case {
    const char* file;
    const char* movie;
    std::uint16_t up, down;  // the alias's levels from the movie's folder and down to the file
  };
  // Up is one more than the folders climbed to reach a shared folder, and down counts the path
  // parts from there to the file. From /d/saved to /d is one climb, so 2, and media/a.mov is 2
  // parts; files side by side give 1 and 1.
  for (const Case& c : {Case{"/d/media/a.mov", "/d/saved/ref.mov", 2, 2}, Case{"/d/a.mov", "/d/ref.mov", 1, 1},
                        Case{"/x/y/z/a.mov", "/q/ref.mov", 2, 4}}) {
    DataRef ref;
    ref.kind = DataRef::Kind::file;
    ref.path = c.file;
    const auto entry = StoreDataRef(ref, c.movie);
    EXPECT_EQ(entry.type, qt::AliasDataHandlerSubType);
    EXPECT_FALSE(entry.selfReference());
    // 150 bytes is the fixed part of an alias record. The test stops here if it is shorter,
    // because the level counts are read at offsets 130 and 132.
    ASSERT_GE(entry.data.size(), 150u);
    EXPECT_EQ(LoadBE16(entry.data.data() + 130), c.up) << c.file;
    EXPECT_EQ(LoadBE16(entry.data.data() + 132), c.down) << c.file;
    // Resolved from an unrelated folder, so the original path can only come from the full path in
    // the record, not from the relative levels.
    const DataRef back = ResolveDataRef(entry, "/elsewhere/moved.mov");
    EXPECT_EQ(back.kind, DataRef::Kind::file);
    EXPECT_EQ(back.path, c.file);
  }
  DataRef same;
  same.kind = DataRef::Kind::file;
  same.path = "/d/ref.mov";
  // A file reference that names the movie being written turns into a self-reference.
  EXPECT_TRUE(StoreDataRef(same, "/d/ref.mov").selfReference());
}

}  // namespace

namespace {

// A media given a data reference of its own keeps it as dref entry 1; samples added in memory are
// stored with the movie, so their description names a self-reference instead.
TEST(NewTrackMedia, OwnDataReferenceIsKeptAndNewSamplesNameTheMovieFile) {
  const std::string dir = wtest::ScratchDir("own_data_ref");
  qt::OwnedHandle ref;
  qt::OSType refType = 0;
  // The test itself writes no media.dat; only the reference to it matters here.
  ASSERT_EQ(qt::QTNewDataReferenceFromFullPathCFString(dir + "/media.dat", qt::kQTPOSIXPathStyle, 0, &ref, &refType),
            qt::noErr);
  qt::OwnedMovie movie = qt::NewMovie(0);
  qt::Track track = qt::NewMovieTrack(movie.get(), 16 << 16, 8 << 16, 0);
  qt::Media media = qt::NewTrackMedia(track, qt::VideoMediaType, 2400, ref.get(), refType);
  ASSERT_TRUE(media) << qt::GetMoviesErrorText();
  ASSERT_EQ(qt::BeginMediaEdits(media), qt::noErr);
  auto d = HandleOf(VideoDesc(1));
  auto s = HandleOf(wtest::Bytes(32, 0x42));
  ASSERT_EQ(qt::AddMediaSample(media, s.get(), 0, 32, 100, d.get(), 1, 0, nullptr), qt::noErr);
  ASSERT_EQ(qt::EndMediaEdits(media), qt::noErr);
  ASSERT_EQ(qt::InsertMediaIntoTrack(track, 0, 0, 100, 0x10000), qt::noErr);
  // The description went in naming entry 1, which is media.dat. The new bytes are not in that
  // file, so the stored copy names entry 2, the self-reference.
  EXPECT_EQ(qt::engine::LoadBE16(media->descriptions.at(0).data() + 14), 2);

  const std::string saved = dir + "/movie.mov";
  ASSERT_EQ(wtest::SaveReference(movie.get(), saved), qt::noErr) << qt::GetMoviesErrorText();
  qt::OwnedMovie back = wtest::OpenMovie(saved);
  ASSERT_TRUE(back) << qt::GetMoviesErrorText();
  qt::Media m = qt::GetTrackMedia(qt::GetMovieIndTrack(back.get(), 1));
  ASSERT_EQ(m->dataRefs.size(), 2u);
  // The reference to media.dat survives saving and keeps its place even though no sample uses it.
  EXPECT_EQ(m->dataRefs[0].path, dir + "/media.dat");
  EXPECT_EQ(wtest::AllSamples(m), (std::vector<wtest::Bytes>{wtest::Bytes(32, 0x42)}));
}

TEST(DataReferences, PathsInAndOut) {
  struct Case {
    std::string path;
    long style;
    qt::OSErr status;
  };
  const std::string cwd = std::filesystem::current_path().string();
  // A space and a percent sign must come through unchanged, and a relative path is accepted. An
  // unsupported style, an empty path and a path ending in a slash, which names no file, are
  // refused.
  for (const Case& c : {Case{"/a b/c%d.mov", qt::kQTNativeDefaultPathStyle, qt::noErr},
                        Case{"/x/y.mov", qt::kQTPOSIXPathStyle, qt::noErr}, Case{"/x/y.mov", 1, qt::paramErr},
                        Case{"", qt::kQTPOSIXPathStyle, qt::paramErr}, Case{"/x/", qt::kQTPOSIXPathStyle, qt::paramErr},
                        Case{"relative.mov", qt::kQTPOSIXPathStyle, qt::noErr}}) {
    qt::OwnedHandle ref;
    qt::OSType type = 0;
    EXPECT_EQ(qt::QTNewDataReferenceFromFullPathCFString(c.path, c.style, 0, &ref, &type), c.status) << c.path;
    if (c.status != qt::noErr) {
      // A refused path leaves the handle empty, so there is nothing to compare or release.
      EXPECT_FALSE(ref);
      continue;
    }
    EXPECT_EQ(type, qt::URLDataHandlerSubType);
    // A relative path is completed with the current directory before it goes into the reference.
    const std::string want = c.path[0] == '/' ? c.path : cwd + "/" + c.path;
    EXPECT_EQ(qt::DataReferencePath(ref.get(), type), want);
  }
  qt::OwnedMovie fresh = qt::NewMovie(0);
  qt::OwnedHandle none;
  qt::OSType noneType = 1;
  // A movie that was never opened from a file has no default reference, which is reported as
  // success with an empty handle rather than as an error.
  EXPECT_EQ(qt::GetMovieDefaultDataRef(fresh.get(), &none, &noneType), qt::noErr);
  EXPECT_FALSE(none);
}

}  // namespace
