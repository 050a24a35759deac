/*
 * Writes a checksum manifest beside the files of a sequence, one line per file. An observer hashes
 * each file's bytes as they are written; once the file is whole, its sum becomes a line in a
 * buffer that is appended to the output when it grows large and again at the end. sequenceBegins
 * must come first, since it sets the path and opens the output, and sequenceEnds commits it. The
 * first failure abandons the output, and later files add nothing until another sequence begins.
 */
#include "translator/checksum_manifest.h"

#include <sys/stat.h>

#include <cerrno>
#include <span>

#include "platform/digest/checksum_file.h"
#include "platform/foundation/file_check.h"
#include "platform/foundation/path.h"

namespace translator {
namespace {

constexpr std::size_t kFlushBytes = 64 * 1024;

// Fed a file's bytes on the writing worker's thread; its sum read on the translator's.
class HashingObserver : public pipeline::WriteObserver {
 public:
  explicit HashingObserver(digest::Hasher hasher) : hasher_(std::move(hasher)) {}
  void wrote(std::span<const std::uint8_t> bytes) override { hasher_.update(bytes); }
  std::string hex() { return hasher_.hex(); }

 private:
  digest::Hasher hasher_;
};

}  // namespace

std::string ChecksumManifest::PathFor(const std::string& folder, const std::string& stem, digest::Algorithm algorithm) {
  return ns::StringByAppendingPathComponent(folder, stem + "." + std::string(digest::AlgorithmName(algorithm)));
}

// Keeps the first reason only. A non-empty failure_ is also the mark by which the later steps know
// to do nothing.
void ChecksumManifest::fail(const std::string& why) {
  if (failure_.empty()) failure_ = "could not write the checksum manifest " + path_ + ": " + why;
  out_.abandon();
  pending_.clear();
}

void ChecksumManifest::sequenceBegins(const pipeline::Sequence& sequence) {
  // Set before anything can fail, because fail() puts the path into its message.
  path_ = PathFor(sequence.folder, sequence.stem, algorithm_);
  failure_.clear();
  pending_.clear();
  // A movie called STEM.ALGO, converted beside itself, would be replaced by its own manifest.
  struct stat manifest {
  }, movie{};
  // Device and inode are compared, not the paths, so a link or another spelling of the movie's
  // path is caught too. When either stat fails, as for a manifest not there yet, the check is
  // passed over.
  if (::stat(path_.c_str(), &manifest) == 0 && ::stat(sequence.moviePath.c_str(), &movie) == 0 &&
      manifest.st_dev == movie.st_dev && manifest.st_ino == movie.st_ino) {
    fail("it would replace the movie itself");
    return;
  }
  if (!out_.open(path_)) fail(ns::SystemErrorText(errno));
}

std::unique_ptr<pipeline::WriteObserver> ChecksumManifest::observeFile(const pipeline::Sequence& sequence,
                                                                       const std::string& path) {
  (void)sequence;
  (void)path;
  // One hasher per file, so files written at the same time share no state.
  std::optional<digest::Hasher> hasher = digest::Hasher::make(algorithm_);
  // Without a hasher the file has no sum; its line is missing and the manifest fails at the end.
  if (!hasher) return nullptr;
  return std::make_unique<HashingObserver>(std::move(*hasher));
}

bool ChecksumManifest::flush() {
  if (pending_.empty()) return true;
  const bool ok = out_.append(std::span(reinterpret_cast<const std::uint8_t*>(pending_.data()), pending_.size()));
  // errno is read before fail() runs, so abandoning the output cannot change the reason reported.
  if (!ok) fail(ns::SystemErrorText(errno));
  pending_.clear();
  return ok;
}

void ChecksumManifest::fileIsWhole(const pipeline::WholeFile& file) {
  if (!failure_.empty() || !out_.isOpen()) return;
  // Gives null both for a missing observer and for one of another type.
  auto* observer = dynamic_cast<HashingObserver*>(file.observer);
  if (observer == nullptr) {
    fail("the system's library gives no " + std::string(digest::AlgorithmName(algorithm_)) + " hasher");
    return;
  }
  // The manifest lies beside the files: each line names its file alone.
  const std::optional<std::string> line =
      digest::ChecksumLine(algorithm_, observer->hex(), ns::LastPathComponent(file.path));
  if (!line) {
    fail("xxhsum cannot read the name " + ns::LastPathComponent(file.path) + " (a line break)");
    return;
  }
  pending_ += *line;
  // The result can be ignored: a failed flush has set failure_, which the next call tests.
  if (pending_.size() >= kFlushBytes) flush();
}

void ChecksumManifest::sequenceEnds(const pipeline::Sequence& sequence, const pipeline::SequenceEnd& end) {
  (void)sequence;
  (void)end;
  if (!failure_.empty() || !out_.isOpen()) return;
  // flush() has already recorded its failure. With no lines pending it succeeds, so a sequence
  // without files commits an empty manifest.
  if (!flush()) return;
  if (!out_.commit()) fail(ns::SystemErrorText(errno));
}

}  // namespace translator
