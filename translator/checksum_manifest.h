// A movie's checksum manifest, made as its files are written: STEM.ALGO (clip.md5, clip.sha256,
// clip.xxh128) beside the DPX files, one line "<hex>  <file name>" per file in frame order, in the
// form md5sum -c, sha256sum -c and xxhsum -c check. Each file's sum is taken from its bytes as the
// writer sends them out (header, then payload, also the pieces of a sample copied in parts), never
// read back; its line is added only once the file is whole under its name. The manifest goes
// through the whole-file writer: its lines gather in a temporary file beside it, put under
// STEM.ALGO.partial when the sequence ends and renamed to STEM.ALGO only when every planned file
// was written. So STEM.ALGO always lists a whole sequence: a run that was stopped or failed leaves
// the sums of the files it wrote in STEM.ALGO.partial, and an earlier run's STEM.ALGO stays only
// while its lines still hold for the files this run replaced (it is removed otherwise). What the
// user is to know of that comes back as notices.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/file_sink.h"
#include "platform/digest/hasher.h"
#include "platform/foundation/whole_file_writer.h"
#include "translator/earlier_manifest.h"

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

  // After the sequence's end: the manifest's name (STEM.ALGO), and why a manifest could not be
  // written or an earlier one could not be dealt with (empty when all went well). A manifest that
  // fails leaves its names as they were.
  const std::string& path() const { return path_; }
  const std::string& failure() const { return failure_; }
  // After the sequence's end: what became of the manifest when it is not a whole STEM.ALGO (the
  // sums in STEM.ALGO.partial, an earlier STEM.ALGO removed), one text each.
  const std::vector<std::string>& notices() const { return notices_; }

 private:
  bool flush();
  void fail(const std::string& why);
  void failAt(const std::string& path, const std::string& why);
  void settleEarlierManifest();

  digest::Algorithm algorithm_;
  std::string path_;
  std::string partialPath_;
  std::string failure_;
  std::string writeFailure_;  // the system's reason a write of the lines failed
  std::vector<std::string> notices_;
  std::int32_t lines_ = 0;
  EarlierManifest earlier_;
  ns::WholeFileWriter out_;
  std::string pending_;  // lines not yet appended: one write per batch of frames, not per frame
};

}  // namespace translator
