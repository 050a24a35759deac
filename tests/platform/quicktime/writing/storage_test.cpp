// Storing movies: description-only saves that reach the original samples through data
// references, writing back into a movie's own file without moving its media data, files that
// appear whole or not at all, and the creator code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/quicktime/model/movie.h"
#include "platform/quicktime/storage/creator_attribute.h"
#include "platform/quicktime/storage/movie_storage.h"
#include "tests/platform/quicktime/writing/writer_oracle.h"
#include "tests/support/movie_builder.h"

namespace {

namespace fs = std::filesystem;

// A timecode track as the movie source adds one: one sample spanning the video, no data reference
// of its own (description index 0), referenced by the first video track.
qt::OSErr AddTimecodeTrack(qt::Movie movie, std::int32_t startFrame) {
  qt::Track video = qt::GetMovieIndTrackType(movie, 1, qt::VideoMediaType, qt::movieTrackMediaType);
  if (!video) return qt::invalidTrack;
  qt::Media vmedia = qt::GetTrackMedia(video);
  const qt::TimeScale scale = qt::GetMediaTimeScale(vmedia);
  const qt::TimeValue duration = qt::GetMediaDuration(vmedia);
  qt::Track track = qt::NewMovieTrack(movie, 16 << 16, 20 << 16, 0);
  qt::Media media = qt::NewTrackMedia(track, qt::TimeCodeMediaType, scale, nullptr, 0);
  if (!media) return qt::GetMoviesError();
  qt::SetTrackEnabled(track, false);
  qt::OSErr e = qt::BeginMediaEdits(media);
  if (e != qt::noErr) return e;
  const qt::TimeCodeDef def{qt::tc24HourMax, scale, scale / 24, 24, 0};
  const auto desc = m2dtest::timecodeDescription(def, 0, 0);
  qt::OwnedHandle d = qt::NewHandleFromBytes(desc.data(), desc.size());
  const std::uint8_t frame[4] = {static_cast<std::uint8_t>(startFrame >> 24),
                                 static_cast<std::uint8_t>(startFrame >> 16),
                                 static_cast<std::uint8_t>(startFrame >> 8), static_cast<std::uint8_t>(startFrame)};
  qt::OwnedHandle s = qt::NewHandleFromBytes(frame, 4);
  e = qt::AddMediaSample(media, s.get(), 0, 4, duration, d.get(), 1, 0, nullptr);
  if (e != qt::noErr) return e;
  if ((e = qt::EndMediaEdits(media)) != qt::noErr) return e;
  if ((e = qt::InsertMediaIntoTrack(track, 0, 0, duration, 0x10000)) != qt::noErr) return e;
  long index = 0;
  return qt::AddTrackReference(video, track, qt::TimeCodeTrackReferenceType, &index);
}

std::string CopyFixture(const std::string& name, const std::string& dir) {
  const std::string to = dir + "/" + name + ".mov";
  fs::copy_file(wtest::Fixture(name + ".mov"), to, fs::copy_options::overwrite_existing);
  return to;
}

std::vector<wtest::Bytes> VideoSamples(qt::Movie m, qt::OSErr* e) {
  qt::Track t = qt::GetMovieIndTrackType(m, 1, qt::VideoMediaType, qt::movieTrackMediaType);
  if (!t) {
    *e = qt::invalidTrack;
    return {};
  }
  return wtest::AllSamples(qt::GetTrackMedia(t), e);
}

// Packets of stream 0 as ffmpeg reads them, following data references to other files.
std::vector<std::string> PacketsFollowingReferences(const std::string& path) {
  const auto r = m2dtest::RunCommand("ffmpeg -nostdin -v error -enable_drefs 1 -i " + m2dtest::ShellQuoted(path) +
                                     " -map 0:v:0 -c copy -f framemd5 - 2>/dev/null");
  std::vector<std::string> out;
  for (const auto& line : wtest::Lines(r.out))
    if (!line.empty() && line[0] != '#') out.push_back(line.substr(line.rfind(',', line.rfind(',') - 1) + 1));
  return out;
}

TEST(DescriptionOnlySave, ReopensWithTheOriginalSamplesAndFollowsAMove) {
  const std::string dir = wtest::ScratchDir("reference_save");
  fs::create_directories(dir + "/media");
  fs::create_directories(dir + "/saved");
  fs::create_directories(dir + "/moved");
  const std::string source = CopyFixture("r10k_24_notc", dir + "/media");
  qt::OwnedMovie movie = wtest::OpenMovie(source);
  ASSERT_TRUE(movie) << qt::GetMoviesErrorText();
  qt::OSErr e = qt::noErr;
  const auto original = VideoSamples(movie.get(), &e);
  ASSERT_EQ(e, qt::noErr);
  ASSERT_EQ(AddTimecodeTrack(movie.get(), 86400), qt::noErr) << qt::GetMoviesErrorText();

  const std::string saved = dir + "/saved/ref.mov";
  ASSERT_EQ(wtest::SaveReference(movie.get(), saved), qt::noErr) << qt::GetMoviesErrorText();
  // The description and the one new timecode sample, not the video's megabytes.
  EXPECT_LT(fs::file_size(saved), fs::file_size(source) / 10);
  EXPECT_EQ(m2dtest::TopLevelTypes(saved), (std::vector<std::string>{"ftyp", "mdat", "moov"}));

  // Our reader and ffmpeg both find the samples in the original file, and the new track in this one.
  qt::OwnedMovie back = wtest::OpenMovie(saved);
  ASSERT_TRUE(back) << qt::GetMoviesErrorText();
  EXPECT_EQ(VideoSamples(back.get(), &e), original);
  EXPECT_EQ(e, qt::noErr);
  qt::Track tc = qt::GetMovieIndTrackType(back.get(), 1, qt::TimeCodeMediaType, qt::movieTrackMediaType);
  ASSERT_TRUE(tc);
  EXPECT_EQ(wtest::AllSamples(qt::GetTrackMedia(tc)), (std::vector<wtest::Bytes>{{0, 1, 0x51, 0x80}}));
  EXPECT_EQ(PacketsFollowingReferences(saved), wtest::PacketHashes(source, 0));
  EXPECT_EQ(m2dtest::TrimEnd(m2dtest::RunCommand("ffprobe -v error -enable_drefs 1 -select_streams v:0 -show_entries "
                                                 "stream_tags=timecode -of csv=p=0 " +
                                                 m2dtest::ShellQuoted(saved) + " 2>/dev/null")
                                 .out),
            "01:00:00:00");

  // The saved movie in another folder still finds the original (its reference is absolute).
  const std::string moved = dir + "/moved/ref.mov";
  fs::rename(saved, moved);
  back = wtest::OpenMovie(moved);
  ASSERT_TRUE(back) << qt::GetMoviesErrorText();
  EXPECT_EQ(VideoSamples(back.get(), &e), original);
  EXPECT_EQ(e, qt::noErr);

  // With the original gone, the samples cannot be had, and the call says so.
  movie.reset();
  back.reset();
  fs::rename(source, dir + "/media/elsewhere.mov");
  qt::OSErr opened = qt::noErr;
  back = wtest::OpenMovie(moved, &opened);
  if (back) {
    VideoSamples(back.get(), &e);
    EXPECT_NE(e, qt::noErr);
    EXPECT_NE(qt::GetMoviesErrorText(), "");
  } else {
    EXPECT_NE(opened, qt::noErr);
  }
}

TEST(DescriptionOnlySave, RefusesToReplaceTheFileItsSamplesAreIn) {
  const std::string dir = wtest::ScratchDir("reference_over_source");
  const std::string source = CopyFixture("r10k_12", dir);
  const auto before = m2dtest::ReadFileBytes(source);
  qt::OwnedMovie movie = wtest::OpenMovie(source);
  ASSERT_TRUE(movie);
  EXPECT_NE(wtest::SaveReference(movie.get(), source), qt::noErr);
  EXPECT_EQ(m2dtest::ReadFileBytes(source), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

struct UpdateCase {
  const char* name;
  const char* fixture;
  bool flattenFirst;    // the fixture flattened by us with the movie atom first
  bool patchMdatToEnd;  // ...and its last atom, mdat, given size 0 ("to the end of the file")
};

class UpdateInStorage : public ::testing::TestWithParam<UpdateCase> {};

// UpdateMovieInStorage after adding a track: the file opens with the new track in ffprobe and our
// reader, and every byte of the original media data is where it was.
TEST_P(UpdateInStorage, AddedTrackKeepsEveryOriginalByteInPlace) {
  const UpdateCase& c = GetParam();
  const std::string dir = wtest::ScratchDir(std::string("update_") + c.name);
  std::string path = dir + "/movie.mov";
  if (c.flattenFirst) {
    qt::OwnedMovie src = wtest::OpenMovie(wtest::Fixture(std::string(c.fixture) + ".mov"));
    ASSERT_TRUE(src);
    ASSERT_EQ(wtest::Flatten(src.get(), path, true), qt::noErr);
  } else {
    path = CopyFixture(c.fixture, dir);
  }
  if (c.patchMdatToEnd) {
    const auto atoms = m2dtest::TopLevelAtoms(path);
    ASSERT_EQ(atoms.back().type, "mdat");
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    std::fseek(f, static_cast<long>(atoms.back().offset), SEEK_SET);
    const unsigned char zero[4] = {0, 0, 0, 0};
    std::fwrite(zero, 1, 4, f);
    std::fclose(f);
  }
  const auto before = m2dtest::ReadFileBytes(path);
  const auto atomsBefore = m2dtest::TopLevelAtoms(path);
  qt::OwnedMovie movie = wtest::OpenMovie(path);
  ASSERT_TRUE(movie) << qt::GetMoviesErrorText();
  qt::OSErr e = qt::noErr;
  const auto original = VideoSamples(movie.get(), &e);
  ASSERT_EQ(e, qt::noErr);
  ASSERT_EQ(AddTimecodeTrack(movie.get(), 86400 + 24), qt::noErr) << qt::GetMoviesErrorText();
  ASSERT_EQ(wtest::UpdateInPlace(movie.get()), qt::noErr) << qt::GetMoviesErrorText();

  const auto after = m2dtest::ReadFileBytes(path);
  ASSERT_GE(after.size(), before.size());
  for (const auto& a : atomsBefore) {
    if (a.type != "mdat") continue;
    // The payload of every original mdat, byte for byte at its offset (the header of one that ran
    // to the end of the file now gives its size).
    const auto from = static_cast<std::ptrdiff_t>(a.offset + 8);
    const auto to = static_cast<std::ptrdiff_t>(a.offset + a.size);
    EXPECT_TRUE(std::equal(before.begin() + from, before.begin() + to, after.begin() + from)) << "mdat at " << a.offset;
  }
  EXPECT_EQ(m2dtest::ProbeVideoTimecode(path), "01:00:01:00");
  EXPECT_EQ(wtest::ProbeCodecTypes(path).back(), "data");
  EXPECT_EQ(wtest::PacketHashes(path, 0), wtest::PacketHashes(wtest::Fixture(std::string(c.fixture) + ".mov"), 0));
  EXPECT_EQ(wtest::DecodeComplaints(path), "");
  // The movie in memory keeps working on the grown file, and a fresh open sees the same.
  EXPECT_EQ(VideoSamples(movie.get(), &e), original);
  EXPECT_EQ(e, qt::noErr);
  qt::OwnedMovie back = wtest::OpenMovie(path);
  ASSERT_TRUE(back) << qt::GetMoviesErrorText();
  EXPECT_EQ(qt::GetMovieTrackCount(back.get()), qt::GetMovieTrackCount(movie.get()));
  EXPECT_EQ(VideoSamples(back.get(), &e), original);
  EXPECT_EQ(e, qt::noErr);
  // A second update with nothing new writes the movie atom over itself: nothing grows.
  const auto size = fs::file_size(path);
  ASSERT_EQ(wtest::UpdateInPlace(back.get()), qt::noErr) << qt::GetMoviesErrorText();
  EXPECT_EQ(fs::file_size(path), size);
  qt::OwnedMovie third = wtest::OpenMovie(path);
  ASSERT_TRUE(third);
  EXPECT_EQ(VideoSamples(third.get(), &e), original);
}

INSTANTIATE_TEST_SUITE_P(Layouts, UpdateInStorage,
                         ::testing::Values(UpdateCase{"moov_last", "r10k_24_notc", false, false},
                                           UpdateCase{"moov_first", "r10k_12", true, false},
                                           UpdateCase{"mdat_to_end", "r10k_12", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateInStorage, MovieAtomThatFitsIsReplacedInPlaceAndTheRestFreed) {
  const std::string dir = wtest::ScratchDir("update_shrinks");
  // A movie whose movie atom carries a large unknown atom; without it the new one fits in the old
  // place with room for a free atom.
  m2dtest::MovieBuilder b;
  b.addVideo({});
  ASSERT_EQ(b.status(), qt::noErr);
  b.movie()->others.push_back(qt::engine::RawAtom{qt::FOUR_CHAR_CODE("junk"), wtest::Bytes(200, 7)});
  const std::string path = dir + "/movie.mov";
  ASSERT_EQ(b.write(path), qt::noErr);
  const auto atomsBefore = m2dtest::TopLevelAtoms(path);
  qt::OwnedMovie movie = wtest::OpenMovie(path);
  ASSERT_TRUE(movie);
  movie->others.clear();
  ASSERT_EQ(wtest::UpdateInPlace(movie.get()), qt::noErr) << qt::GetMoviesErrorText();
  const auto atoms = m2dtest::TopLevelAtoms(path);
  ASSERT_EQ(atoms.size(), 4u);
  EXPECT_EQ(atoms[1].type, "moov");
  EXPECT_EQ(atoms[1].offset, atomsBefore[1].offset);
  EXPECT_EQ(atoms[2].type, "free");
  EXPECT_EQ(atoms[1].size + atoms[2].size, atomsBefore[1].size);
  EXPECT_EQ(atoms[3].offset, atomsBefore[2].offset);
  EXPECT_EQ(fs::file_size(path), atomsBefore.back().offset + atomsBefore.back().size);
  qt::OwnedMovie back = wtest::OpenMovie(path);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->others.empty());
  qt::OSErr e = qt::noErr;
  EXPECT_EQ(VideoSamples(back.get(), &e), b.tracks()[0].samples);
}

// Makes a folder that even root cannot add entries to (immutable), or at least a read-only one.
class LockedFolder {
 public:
  explicit LockedFolder(const std::string& path) : path_(path) {
    fs::create_directories(path);
    ::chmod(path.c_str(), 0555);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
      int flags = 0;
      if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags |= FS_IMMUTABLE_FL;
        immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
      }
      ::close(fd);
    }
  }
  ~LockedFolder() {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
      int flags = 0;
      if (immutable_ && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      ::close(fd);
    }
    ::chmod(path_.c_str(), 0755);
  }
  // Whether the folder really refuses new files here (root ignores permissions).
  bool locked() const {
    const std::string probe = path_ + "/probe";
    const int fd = ::open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
    if (fd < 0) return true;
    ::close(fd);
    ::unlink(probe.c_str());
    return false;
  }

 private:
  std::string path_;
  bool immutable_ = false;
};

TEST(WholeOrNothing, UnwritableFolderGivesAnErrorAndNoFile) {
  const std::string dir = wtest::ScratchDir("unwritable");
  qt::OwnedMovie movie = wtest::OpenMovie(wtest::Fixture("r10k_12.mov"));
  ASSERT_TRUE(movie);
  LockedFolder locked(dir + "/locked");
  // /sys refuses new files to everyone: the case holds where the folder cannot be locked.
  const std::string folder = locked.locked() ? dir + "/locked" : std::string("/sys");
  const std::string target = folder + "/out.mov";
  const auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    return names;
  };
  const auto before = entries();
  EXPECT_NE(wtest::Flatten(movie.get(), target), qt::noErr);
  EXPECT_NE(wtest::SaveReference(movie.get(), target), qt::noErr);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(entries(), before);
  // A folder that does not exist is no better.
  EXPECT_EQ(wtest::Flatten(movie.get(), dir + "/missing/out.mov"), qt::fnfErr);
  EXPECT_FALSE(fs::exists(dir + "/missing"));
}

TEST(WholeOrNothing, KilledFlattenLeavesNoPartialFileUnderTheTargetName) {
  const std::string dir = wtest::ScratchDir("killed");
  // A movie large enough that a flatten takes a while: 64 frames of 1 MB, all alike.
  const std::string source = dir + "/source.mov";
  {
    m2dtest::MovieBuilder b;
    m2dtest::VideoShape v;
    v.width = 512;
    v.height = 512;
    v.durations.assign(64, 100);
    v.samples.assign(64, wtest::Bytes(512 * 512 * 4, 0x5A));
    b.addVideo(v);
    ASSERT_EQ(b.write(source), qt::noErr);
  }
  const std::string reference = dir + "/reference.mov";
  {
    qt::OwnedMovie m = wtest::OpenMovie(source);
    ASSERT_EQ(wtest::Flatten(m.get(), reference), qt::noErr);
  }
  const auto whole = m2dtest::ReadFileBytes(reference);
  const std::string target = dir + "/target.mov";
  int complete = 0, absent = 0;
  for (int delayUs : {0, 500, 1000, 2000, 4000, 8000, 16000, 32000, 64000, 200000}) {
    fs::remove(target);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      qt::OwnedMovie m = wtest::OpenMovie(source);
      const qt::OSErr e = m ? wtest::Flatten(m.get(), target) : qt::GetMoviesError();
      ::_exit(e == qt::noErr ? 0 : 1);
    }
    ::usleep(static_cast<useconds_t>(delayUs));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (fs::exists(target)) {
      EXPECT_EQ(m2dtest::ReadFileBytes(target), whole) << "after " << delayUs << " us";
      ++complete;
    } else {
      ++absent;
    }
  }
  // Whatever the kill hit, nothing but whole files and hidden temporaries exist.
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename();
    EXPECT_TRUE(name == "source.mov" || name == "reference.mov" || name == "target.mov" || name[0] == '.') << name;
  }
  EXPECT_EQ(complete + absent, 10);
}

TEST(CreatorCode, RecordedAsAnExtendedAttributeWhereTheFileSystemHasThem) {
  const std::string dir = wtest::ScratchDir("creator");
  qt::OwnedMovie movie = wtest::OpenMovie(wtest::Fixture("r10k_12.mov"));
  ASSERT_TRUE(movie);
  const std::string flat = dir + "/flat.mov";
  const std::string ref = dir + "/ref.mov";
  ASSERT_EQ(wtest::Flatten(movie.get(), flat, true, qt::FOUR_CHAR_CODE("TVOD")), qt::noErr);
  ASSERT_EQ(wtest::SaveReference(movie.get(), ref, qt::FOUR_CHAR_CODE("m2dx")), qt::noErr);
  // The build tree is on a file system with user attributes here; getfattr is the oracle.
  EXPECT_EQ(m2dtest::TrimEnd(m2dtest::RunCommand("getfattr --only-values -n user.mov2dpx.creator " +
                                                 m2dtest::ShellQuoted(flat) + " 2>/dev/null")
                                 .out),
            "TVOD");
  EXPECT_EQ(qt::engine::GetCreatorAttribute(ref), qt::FOUR_CHAR_CODE("m2dx"));
  // Where user attributes cannot be set (here: /proc's files refuse them) the movie is still
  // written; the attribute is simply absent.
  qt::engine::File f;
  ASSERT_TRUE(qt::engine::File::open("/proc/self/status", qt::engine::File::Mode::read, &f));
  qt::engine::SetCreatorAttribute(f.fd(), qt::FOUR_CHAR_CODE("TVOD"));
  EXPECT_EQ(qt::engine::GetCreatorAttribute("/proc/self/status"), 0u);
}

}  // namespace

namespace {

// Flattening a movie over the file its samples are in: the movie in memory goes on reading the
// samples it had (its open file), and writing its description anywhere, which would give the old
// file's offsets for the new file, is refused.
TEST(FlattenOverOwnFile, MovieKeepsItsSamplesAndWritesNoDescriptionOfTheOldLayout) {
  const std::string dir = wtest::ScratchDir("flatten_over_own");
  const std::string path = CopyFixture("audio_first", dir);
  qt::OwnedMovie movie = wtest::OpenMovie(path);
  ASSERT_TRUE(movie);
  qt::OSErr e = qt::noErr;
  const auto original = VideoSamples(movie.get(), &e);
  ASSERT_EQ(e, qt::noErr);
  ASSERT_EQ(AddTimecodeTrack(movie.get(), 0), qt::noErr);
  ASSERT_EQ(wtest::Flatten(movie.get(), path, true), qt::noErr) << qt::GetMoviesErrorText();
  const auto flattened = m2dtest::ReadFileBytes(path);
  EXPECT_EQ(VideoSamples(movie.get(), &e), original);
  EXPECT_EQ(e, qt::noErr);

  EXPECT_NE(wtest::UpdateInPlace(movie.get()), qt::noErr);
  EXPECT_EQ(m2dtest::ReadFileBytes(path), flattened);

  EXPECT_NE(wtest::SaveReference(movie.get(), dir + "/ref.mov"), qt::noErr);
  EXPECT_FALSE(fs::exists(dir + "/ref.mov"));
  // A flatten copies what the movie reads, so it still gives a whole movie.
  ASSERT_EQ(wtest::Flatten(movie.get(), dir + "/again.mov"), qt::noErr) << qt::GetMoviesErrorText();
  qt::OwnedMovie again = wtest::OpenMovie(dir + "/again.mov");
  ASSERT_TRUE(again);
  EXPECT_EQ(VideoSamples(again.get(), &e), original);
  EXPECT_EQ(VideoSamples(movie.get(), &e), original);
  EXPECT_EQ(e, qt::noErr);
  qt::OwnedMovie fresh = wtest::OpenMovie(path);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(VideoSamples(fresh.get(), &e), original);
  EXPECT_EQ(qt::GetMovieTrackCount(fresh.get()), qt::GetMovieTrackCount(movie.get()));
}

}  // namespace

namespace {

// A movie made in memory and saved description-only: its new samples go into the saved file as an
// mdat, and once the storage is closed the movie reads them from there.
TEST(DescriptionOnlySave, NewSamplesGoIntoTheSavedFileAndTheMovieMovesToThem) {
  const std::string dir = wtest::ScratchDir("reference_new_movie");
  m2dtest::MovieBuilder b;
  b.addVideo({});
  b.addTimecode({});
  ASSERT_EQ(b.status(), qt::noErr);
  const std::string path = dir + "/new.mov";
  ASSERT_EQ(wtest::SaveReference(b.movie(), path), qt::noErr) << qt::GetMoviesErrorText();
  EXPECT_EQ(m2dtest::TopLevelTypes(path), (std::vector<std::string>{"ftyp", "mdat", "moov"}));
  for (std::size_t t = 0; t < b.tracks().size(); ++t) {
    qt::Media m = b.tracks()[t].media;
    EXPECT_TRUE(m->unsaved.empty());
    for (const auto& c : m->samples.chunks()) EXPECT_FALSE(c.pending);
    qt::OSErr e = qt::noErr;
    EXPECT_EQ(wtest::AllSamples(m, &e), b.tracks()[t].samples) << "track " << t + 1;
    EXPECT_EQ(e, qt::noErr);
  }
  qt::OwnedHandle ref;
  qt::OSType refType = 0;
  ASSERT_EQ(qt::GetMovieDefaultDataRef(b.movie(), &ref, &refType), qt::noErr);
  EXPECT_EQ(qt::DataReferencePath(ref.get(), refType), fs::canonical(path).string());
  qt::OwnedMovie back = wtest::OpenMovie(path);
  ASSERT_TRUE(back);
  qt::OSErr e = qt::noErr;
  EXPECT_EQ(VideoSamples(back.get(), &e), b.tracks()[0].samples);
  EXPECT_EQ(wtest::PacketHashes(path, 0).size(), b.tracks()[0].samples.size());
}

// Storage given up before it is closed leaves nothing behind, and the movie keeps its new samples
// in memory.
TEST(DescriptionOnlySave, AbandonedStorageLeavesNoFileAndTheSamplesUnsaved) {
  const std::string dir = wtest::ScratchDir("reference_abandoned");
  m2dtest::MovieBuilder b;
  b.addVideo({});
  ASSERT_EQ(b.status(), qt::noErr);
  const std::string path = dir + "/new.mov";
  {
    qt::OwnedHandle ref;
    qt::OSType refType = 0;
    ASSERT_EQ(qt::QTNewDataReferenceFromFullPathCFString(path, qt::kQTNativeDefaultPathStyle, 0, &ref, &refType),
              qt::noErr);
    qt::DataHandler dh;
    ASSERT_EQ(qt::CreateMovieStorage(ref.get(), refType, 0, qt::smSystemScript, qt::createMovieFileDeleteCurFile, &dh,
                                     nullptr),
              qt::noErr);
    ASSERT_EQ(qt::AddMovieToStorage(b.movie(), dh), qt::noErr);
    // Dropped here without CloseMovieStorage.
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 0);
  qt::Media m = b.tracks()[0].media;
  EXPECT_FALSE(m->unsaved.empty());
  qt::OSErr e = qt::noErr;
  EXPECT_EQ(wtest::AllSamples(m, &e), b.tracks()[0].samples);
  EXPECT_EQ(e, qt::noErr);
}

TEST(CreateMovieStorage, AnExistingFileIsKeptUnlessItIsToBeDeleted) {
  const std::string dir = wtest::ScratchDir("create_existing");
  const std::string path = dir + "/there.mov";
  { std::ofstream(path) << "not a movie"; }
  qt::OwnedHandle ref;
  qt::OSType refType = 0;
  ASSERT_EQ(qt::QTNewDataReferenceFromFullPathCFString(path, qt::kQTNativeDefaultPathStyle, 0, &ref, &refType),
            qt::noErr);
  qt::DataHandler dh;
  EXPECT_EQ(qt::CreateMovieStorage(ref.get(), refType, 0, qt::smSystemScript, 0, &dh, nullptr), qt::dupFNErr);
  EXPECT_FALSE(dh);
  EXPECT_EQ(m2dtest::ReadFileBytes(path).size(), 11u);
  m2dtest::MovieBuilder b;
  b.addVideo({});
  EXPECT_EQ(wtest::SaveReference(b.movie(), path), qt::noErr);
  EXPECT_TRUE(wtest::OpenMovie(path));
}

}  // namespace

namespace {

// A movie whose media has no data references (its dinf made into a free atom): its samples are in
// its own file, and a description saved elsewhere says so; new samples can use its descriptions.
TEST(DescriptionOnlySave, MediaWithoutDataReferencesPointsAtTheFileItWasReadFrom) {
  const std::string dir = wtest::ScratchDir("reference_no_dref");
  fs::create_directories(dir + "/saved");
  const std::string path = dir + "/movie.mov";
  {
    m2dtest::MovieBuilder b;
    b.addVideo({});
    ASSERT_EQ(b.write(path), qt::noErr);
  }
  auto bytes = m2dtest::ReadFileBytes(path);
  const auto at = std::search(bytes.begin(), bytes.end(), std::begin("dinf"), std::end("dinf") - 1);
  ASSERT_NE(at, bytes.end());
  std::copy_n("free", 4, at);
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

  qt::OwnedMovie movie = wtest::OpenMovie(path);
  ASSERT_TRUE(movie) << qt::GetMoviesErrorText();
  qt::Media media = qt::GetTrackMedia(qt::GetMovieIndTrack(movie.get(), 1));
  ASSERT_TRUE(media->dataRefs.empty());
  qt::OSErr e = qt::noErr;
  const auto original = VideoSamples(movie.get(), &e);
  ASSERT_EQ(e, qt::noErr);

  // One more frame, described as the others are.
  const wtest::Bytes desc = wtest::Description(media, 1);
  qt::OwnedHandle d = qt::NewHandleFromBytes(desc.data(), desc.size());
  const wtest::Bytes frame(original[0].size(), 0x77);
  qt::OwnedHandle s = qt::NewHandleFromBytes(frame.data(), frame.size());
  ASSERT_EQ(qt::BeginMediaEdits(media), qt::noErr);
  ASSERT_EQ(qt::AddMediaSample(media, s.get(), 0, frame.size(), 100, d.get(), 1, 0, nullptr), qt::noErr)
      << qt::GetMoviesErrorText();
  ASSERT_EQ(qt::EndMediaEdits(media), qt::noErr);
  auto expected = original;
  expected.push_back(frame);

  const std::string saved = dir + "/saved/ref.mov";
  ASSERT_EQ(wtest::SaveReference(movie.get(), saved), qt::noErr) << qt::GetMoviesErrorText();
  qt::OwnedMovie back = wtest::OpenMovie(saved);
  ASSERT_TRUE(back) << qt::GetMoviesErrorText();
  EXPECT_EQ(VideoSamples(back.get(), &e), expected);
  EXPECT_EQ(e, qt::noErr);
}

}  // namespace
