// One frame's DPX file held against what the conversion wrote for it: the header it was given, the
// movie's sample after it, and the file's line in a checksum manifest. Everything that comes from
// the movie is gathered on the verifying thread; the file itself is read and compared by whichever
// worker takes the check, in one pass of bounded pieces (the sum taken in the same read).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dpx/DPXHeader.h"
#include "platform/digest/hasher.h"
#include "platform/quicktime/api/movies.h"
#include "translator/sequence_verify.h"

namespace translator {

struct FrameCheck {
  std::int32_t position = 0;
  std::string path;
  DPXHeader header{};  // as written into the file, in its byte order
  bool littleEndianHeader = false;
  // The movie's bytes of the frame: where it keeps them (a file and offset, or memory that lives as
  // long as the movie), or, when it cannot say, a copy it fetched.
  qt::MediaSampleLocation sample;
  std::vector<std::uint8_t> fetched;
  // With a manifest: the sum its line gives (none when it has no line for the file).
  const std::string* manifestPath = nullptr;
  digest::Algorithm algorithm = digest::Algorithm::md5;
  std::optional<std::string> manifestHex;
  std::optional<std::string> otherManifestHex;  // a second line for the file with another sum
  // A decoded picture: only the size of its image data is known (no sample above), its bytes are
  // held against the manifest alone.
  std::optional<std::uint64_t> payloadSizeOnly;

  std::uint64_t sampleSize() const {
    if (payloadSizeOnly) return *payloadSizeOnly;
    return fetched.empty() ? sample.size : fetched.size();
  }
};

// A worker's two read buffers (the file's piece and the sample's), page-aligned, made at first use.
class FrameCheckBuffers {
 public:
  FrameCheckBuffers();
  ~FrameCheckBuffers();
  FrameCheckBuffers(FrameCheckBuffers&&) noexcept;
  FrameCheckBuffers& operator=(FrameCheckBuffers&&) noexcept;
  std::uint8_t* file();
  std::uint8_t* sample();

 private:
  struct Blocks;
  std::unique_ptr<Blocks> blocks_;
};

// The pieces a file is read in: memory stays bounded whatever the frame.
inline constexpr std::size_t kFrameCheckPiece = 256u << 10;

// Bytes of a file as they are read, in order.
using FileBytesSeen = std::function<void(std::span<const std::uint8_t>)>;

// Appends the file's faults in the order they are found; true when the file holds in every respect.
// With `seen` (a resumed run deciding whether to keep the file): every byte read goes to it, and the
// check ends at the first fault, since the file is then written afresh.
bool CheckFrameFile(const FrameCheck& check, FrameCheckBuffers& buffers, std::vector<Fault>* faults,
                    const FileBytesSeen* seen = nullptr);

}  // namespace translator
