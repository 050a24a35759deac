// A movie's checksum manifest, made as its files are written: STEM.ALGO (clip.md5, clip.sha256,
// clip.xxh128) beside the DPX files, one line "<hex>  <file name>" per file in frame order, in the
// form md5sum -c, sha256sum -c and xxhsum -c check. Each file's sum is taken from its bytes as the
// writer sends them out (header, then payload, also the pieces of a sample copied in parts), never
// read back; its line is added only once the file is whole under its name. The manifest goes
// through the whole-file writer: its lines gather in a temporary file beside it, renamed over the
// name when the sequence ends (also after a cancel or a failure, then listing the files written
// until then), so the name holds an earlier complete manifest or this run's, never part of one.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "pipeline/file_sink.h"
#include "platform/digest/hasher.h"
#include "platform/foundation/whole_file_writer.h"

namespace translator {

class ChecksumManifest : public pipeline::FileSink {
 public:
  explicit ChecksumManifest(digest::Algorithm algorithm) : algorithm_(algorithm) {}

  // FOLDER/STEM.ALGO.
  static std::string PathFor(const std::string& folder, const std::string& stem, digest::Algorithm algorithm);

  void sequenceBegins(const pipeline::Sequence& sequence) override;
  std::unique_ptr<pipeline::WriteObserver> observeFile(const pipeline::Sequence& sequence,
                                                       const std::string& path) override;
  void fileIsWhole(const pipeline::WholeFile& file) override;
  void sequenceEnds(const pipeline::Sequence& sequence, const pipeline::SequenceEnd& end) override;

  // After the sequence's end: where the manifest went, and why it could not be written (empty
  // when it was). A manifest that fails leaves its name as it was.
  const std::string& path() const { return path_; }
  const std::string& failure() const { return failure_; }

 private:
  bool flush();
  void fail(const std::string& why);

  digest::Algorithm algorithm_;
  std::string path_;
  std::string failure_;
  ns::WholeFileWriter out_;
  std::string pending_;  // lines not yet appended: one write per batch of frames, not per frame
};

}  // namespace translator
