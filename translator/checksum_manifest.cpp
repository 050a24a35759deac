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

void ChecksumManifest::failAt(const std::string& path, const std::string& why) {
  if (failure_.empty()) failure_ = "could not write the checksum manifest " + path + ": " + why;
  out_.abandon();
  pending_.clear();
}

// Its name is known at the end: STEM.ALGO for a whole sequence, else STEM.ALGO.partial.
void ChecksumManifest::fail(const std::string& why) {
  if (writeFailure_.empty()) writeFailure_ = why;
  out_.abandon();
  pending_.clear();
}

void ChecksumManifest::sequenceBegins(const pipeline::Sequence& sequence) {
  path_ = PathFor(sequence.folder, sequence.stem, algorithm_);
  partialPath_ = path_ + ".partial";
  failure_.clear();
  writeFailure_.clear();
  notices_.clear();
  pending_.clear();
  lines_ = 0;
  earlier_ = EarlierManifest();
  // A movie called STEM.ALGO (or STEM.ALGO.partial), converted beside itself, would be replaced by
  // its own manifest.
  struct stat movie {};
  if (::stat(sequence.moviePath.c_str(), &movie) == 0) {
    for (const std::string* name : {&path_, &partialPath_}) {
      struct stat manifest {};
      if (::stat(name->c_str(), &manifest) == 0 && manifest.st_dev == movie.st_dev && manifest.st_ino == movie.st_ino) {
        failAt(*name, "it would replace the movie itself");
        return;
      }
    }
  }
  earlier_.begin(path_);  // only once it is known not to be the movie, which is never removed
  if (!out_.open(partialPath_)) fail(ns::SystemErrorText(errno));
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
  if (!failure_.empty() || !writeFailure_.empty() || !out_.isOpen()) return;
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
  ++lines_;
  earlier_.wrote(ns::LastPathComponent(file.path), observer->hex());
  if (pending_.size() >= kFlushBytes) flush();
}

void ChecksumManifest::sequenceEnds(const pipeline::Sequence& sequence, const pipeline::SequenceEnd& end) {
  (void)sequence;
  const bool whole = !end.canceled && !end.failed && end.filesTold == end.filesPlanned;
  if (failure_.empty() && writeFailure_.empty() && out_.isOpen() && flush() && !out_.commit()) {
    fail(ns::SystemErrorText(errno));
  }
  if (!writeFailure_.empty()) failAt(whole ? path_ : partialPath_, writeFailure_);
  if (failure_.empty() && whole) {
    if (::rename(partialPath_.c_str(), path_.c_str()) == 0) return;
    const int why = errno;
    ::unlink(partialPath_.c_str());  // its lines cannot go where they belong
    failAt(path_, ns::SystemErrorText(why));
  } else if (failure_.empty()) {
    notices_.push_back("the checksums of the " + std::to_string(lines_) + (lines_ == 1 ? " file" : " files") +
                       " written are in " + partialPath_ + " (" + ns::LastPathComponent(path_) +
                       " lists a whole sequence only)");
  }
  settleEarlierManifest();
}

// No new STEM.ALGO replaced the earlier run's: it stays only while it still describes the folder.
void ChecksumManifest::settleEarlierManifest() {
  if (!earlier_.exists()) return;
  const EarlierManifest::Verdict verdict = earlier_.check();
  if (!verdict.read) {
    if (failure_.empty())
      failure_ = "the earlier checksum manifest cannot be held against the files: " + verdict.problem;
    return;
  }
  if (verdict.replaced == 0) return;
  const std::string count =
      std::to_string(verdict.replaced) + (verdict.replaced == 1 ? " file it lists was" : " files it lists were");
  if (::unlink(path_.c_str()) == 0) {
    notices_.push_back("removed the earlier checksum manifest " + path_ + ": " + count + " written again");
  } else if (failure_.empty()) {
    failure_ = "the earlier checksum manifest " + path_ + " no longer matches the folder (" + count +
               " written again) and cannot be removed: " + ns::SystemErrorText(errno);
  }
}

}  // namespace translator
