// Writing a file whole or not at all: the bytes go into a new temporary file in the target's folder,
// and only a successful commit puts it under the target's name. Every file this system writes whole
// goes through here: DPX frames, flattened movies, new movie storage.
// Where the file system has them, the temporary file is an unnamed one (O_TMPFILE): no name is seen
// while it grows, nothing of it outlives the process however it ends, and the commit links it under
// the target's name in one step when no file is there. Replacing a file there, and on file systems
// without unnamed files, it has a hidden name beside the target and the commit renames it over the
// name. A conversion of small frames spends most of its time on these directory operations: one
// link per file instead of a create and a rename.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ns {

// How safe a committed file is; one policy for every writer of whole files.
// - none (the default): nothing is synced. From the commit on, every process sees the whole new
//   file under its name, and a writer killed at any point leaves the name as it was (the old file,
//   or nothing), with at most a hidden temporary file beside it where unnamed files cannot be used
//   (see Staging). After a power loss or a crash of the system, a file committed shortly before
//   may be missing or, on file systems that do not write a file's data before its link or rename,
//   incomplete.
// - syncFileAndFolder: the file is synced before it is put under its name and its folder after,
//   so the file survives a power loss once commit() returns; it costs a flush of the device per
//   file.
// The one writer that changes a file in place, the movie's update in its own file
// (UpdateMovieInStorage), cannot write a new file: it syncs the file before each step that relies
// on the bytes written so far and at its end, as syncFileAndFolder would (its folder's entries do
// not change).
enum class Durability { none, syncFileAndFolder };

// Where the file grows until its commit: an unnamed file where the file system has one, else a
// hidden name beside the target (the fallback, also to be asked for, e.g. to test it).
enum class Staging { unnamedWherePossible, hiddenName };

struct WholeFileOptions {
  std::optional<mode_t> permissions;  // of the new file, less the umask; default 0666
  Durability durability = Durability::none;
  Staging staging = Staging::unnamedWherePossible;
};

class WholeFileWriter {
 public:
  WholeFileWriter() = default;
  ~WholeFileWriter();  // not committed: the temporary file is removed
  WholeFileWriter(WholeFileWriter&& other) noexcept;
  WholeFileWriter& operator=(WholeFileWriter&& other) noexcept;
  WholeFileWriter(const WholeFileWriter&) = delete;
  WholeFileWriter& operator=(const WholeFileWriter&) = delete;

  // Starts the file for `path`: a new temporary file in its folder. False (errno says why) when none
  // can be made; a writer already open is abandoned first.
  bool open(const std::string& path, const WholeFileOptions& options = {});

  // Appends every byte of the pieces, in order, with gathered writes (short writes resumed). Call
  // it as often as needed before commit(), e.g. to stream a large payload in bounded pieces, or to
  // hash the bytes as they go out. False (errno) on failure; the file can then only be abandoned.
  bool append(std::span<const std::span<const std::uint8_t>> pieces);
  bool append(std::span<const std::uint8_t> bytes);
  // Appends `size` bytes of another open file from `offset`, copied by the kernel where it can (the
  // bytes never pass through this process), otherwise in bounded pieces. errno ENODATA when the
  // source ends first.
  bool appendCopy(int fromFd, std::uint64_t offset, std::uint64_t size);

  // Puts the file under its name: synced as the durability asks, closed (a failing close fails the
  // commit), linked under the name or renamed over the target (replacing a file there). False
  // (errno) when any step fails or an append failed before; the temporary file is then removed and
  // the target left as it was. The one exception: with syncFileAndFolder, a failing sync of the
  // folder after the file is under its name gives false with the file there.
  bool commit();
  // Removes the temporary file; the target is left as it was.
  void abandon();

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }                // the temporary file, e.g. for attributes set before the commit
  std::uint64_t size() const { return size_; }  // bytes appended so far
  const std::string& path() const { return path_; }
  // The temporary file's hidden name; empty for an unnamed one.
  const std::string& temporaryPath() const { return temporary_; }
  bool isUnnamed() const { return fd_ >= 0 && temporary_.empty(); }

 private:
  bool fail();  // remembers that the file is spoilt; keeps errno
  void start(int fd, const std::string& path, std::string temporary, const WholeFileOptions& options);
  bool commitUnnamed(bool sync);
  bool closeAndRename();

  int fd_ = -1;
  std::string path_;
  std::string temporary_;
  std::uint64_t size_ = 0;
  Durability durability_ = Durability::none;
  bool spoilt_ = false;
};

// A whole file from pieces in one call: open, append, commit.
bool WriteWholeFile(const std::string& path, std::span<const std::span<const std::uint8_t>> pieces,
                    const WholeFileOptions& options = {});

}  // namespace ns
