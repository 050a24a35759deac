#include "translator/frame_check.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>

#include "platform/foundation/file_check.h"
#include "platform/foundation/file_descriptor.h"
#include "translator/header_difference.h"

namespace translator {
namespace {

// n bytes of the movie's sample from offset.
bool ReadSample(const FrameCheck& check, std::uint64_t offset, std::uint8_t* to, std::size_t n) {
  if (!check.fetched.empty()) {
    std::memcpy(to, check.fetched.data() + offset, n);
    return true;
  }
  if (check.sample.memory != nullptr) {
    std::memcpy(to, check.sample.memory + offset, n);
    return true;
  }
  return ns::ReadFullyAt(check.sample.fd, check.sample.offset + offset, to, n);
}

struct FreeAligned {
  void operator()(std::uint8_t* p) const { std::free(p); }
};
using AlignedBlock = std::unique_ptr<std::uint8_t[], FreeAligned>;

// Reads land in page-aligned blocks: the kernel copies from the page cache into an aligned one
// several times faster than into one that starts part way into a page, as malloc's large blocks do.
AlignedBlock NewAlignedBlock() {
  auto* p = static_cast<std::uint8_t*>(std::aligned_alloc(4096, kFrameCheckPiece));
  if (p == nullptr) throw std::bad_alloc();
  return AlignedBlock(p);
}

}  // namespace

struct FrameCheckBuffers::Blocks {
  AlignedBlock file = NewAlignedBlock();
  AlignedBlock sample = NewAlignedBlock();
};

FrameCheckBuffers::FrameCheckBuffers() = default;
FrameCheckBuffers::~FrameCheckBuffers() = default;
FrameCheckBuffers::FrameCheckBuffers(FrameCheckBuffers&&) noexcept = default;
FrameCheckBuffers& FrameCheckBuffers::operator=(FrameCheckBuffers&&) noexcept = default;

std::uint8_t* FrameCheckBuffers::file() {
  if (!blocks_) blocks_ = std::make_unique<Blocks>();
  return blocks_->file.get();
}

std::uint8_t* FrameCheckBuffers::sample() {
  if (!blocks_) blocks_ = std::make_unique<Blocks>();
  return blocks_->sample.get();
}

bool CheckFrameFile(const FrameCheck& check, FrameCheckBuffers& buffers, std::vector<Fault>* faults,
                    const FileBytesSeen* seen) {
  const std::string& path = check.path;
  auto report = [&](FaultKind kind, std::string detail) {
    faults->push_back(Fault{kind, check.position, path, std::move(detail)});
  };
  // O_NONBLOCK: a FIFO put in a file's place opens at once, and is then refused as no regular file.
  const ns::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT) {
      report(FaultKind::missing, "");
    } else {
      report(FaultKind::unreadable, ns::SystemErrorText(errno));
    }
    return false;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    report(FaultKind::unreadable, ns::SystemErrorText(errno));
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    report(FaultKind::unreadable, "not a regular file");
    return false;
  }
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  const auto fileSize = static_cast<std::uint64_t>(st.st_size);
  const std::span<const std::uint8_t> header(reinterpret_cast<const std::uint8_t*>(&check.header), sizeof check.header);
  const std::uint64_t sampleSize = check.sampleSize();

  bool holds = true;
  std::optional<digest::Hasher> hasher;
  if (check.manifestPath != nullptr) {
    if (!check.manifestHex) {
      report(FaultKind::checksum, "no line for it in " + *check.manifestPath);
      holds = false;
    } else if (check.otherManifestHex) {
      // One of the two lines fails whatever the file holds.
      report(FaultKind::checksum, *check.manifestPath + " gives it two different sums, " + *check.manifestHex +
                                      " and " + *check.otherManifestHex);
      holds = false;
    } else if (!(hasher = digest::Hasher::make(check.algorithm))) {
      report(FaultKind::checksum, "the system's library gives no hasher for its sum");
      holds = false;
    }
  }
  const std::uint64_t headerBytes = std::min<std::uint64_t>(fileSize, header.size());
  const std::uint64_t payloadSize = fileSize - headerBytes;
  bool payloadDiffers = false;
  if (payloadSize != sampleSize && fileSize >= header.size()) {
    report(FaultKind::changedPayload, "it holds " + std::to_string(payloadSize) +
                                          " bytes of image data, the movie's sample " + std::to_string(sampleSize));
    payloadDiffers = true;
    // A file of the wrong size is not the one the sum was taken of: it is not read in full for it.
    hasher.reset();
  }
  if (seen && (!holds || payloadDiffers)) return false;
  // One pass over the file, in bounded pieces: the header first, then the payload beside the
  // movie's sample; every byte goes to the hasher as it is read.
  std::uint8_t* const filePiece = buffers.file();
  std::uint8_t* const samplePiece = buffers.sample();
  for (std::uint64_t at = 0; at < fileSize;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize - at, kFrameCheckPiece));
    if (!ns::ReadFullyAt(fd.get(), at, filePiece, n)) {
      report(FaultKind::unreadable, "reading it failed: " + ns::SystemErrorText(errno));
      return false;
    }
    const std::span<const std::uint8_t> piece(filePiece, n);
    if (hasher) hasher->update(piece);
    if (seen) (*seen)(piece);
    if (at == 0) {
      const std::size_t headPart = static_cast<std::size_t>(std::min<std::uint64_t>(n, headerBytes));
      if (const auto difference = HeaderDifference(header, piece.subspan(0, headPart), check.littleEndianHeader)) {
        report(FaultKind::changedHeader, *difference);
        holds = false;
        if (seen) return false;
      }
    }
    // The payload bytes of this piece: from the file's offset `from` on.
    const std::uint64_t from = std::max<std::uint64_t>(at, header.size());
    const std::uint64_t to = std::min<std::uint64_t>(at + n, header.size() + sampleSize);
    if (!payloadDiffers && from < to && !check.payloadSizeOnly) {
      const std::size_t count = static_cast<std::size_t>(to - from);
      const std::uint64_t sampleOffset = from - header.size();
      if (!ReadSample(check, sampleOffset, samplePiece, count)) {
        report(FaultKind::frameNotInMovie, "the movie's sample cannot be read: " + ns::SystemErrorText(errno));
        return false;
      }
      const std::uint8_t* mine = piece.data() + (from - at);
      if (std::memcmp(mine, samplePiece, count) != 0) {
        std::size_t k = 0;
        while (mine[k] == samplePiece[k]) ++k;
        report(FaultKind::changedPayload, "its image data differ from the movie's sample from byte " +
                                              std::to_string(sampleOffset + k) + " of " + std::to_string(sampleSize));
        payloadDiffers = true;
      }
    }
    // Without a sum to take, the rest of a file that differs already need not be read.
    if ((!hasher || seen) && payloadDiffers) break;
    at += n;
  }
  if (payloadDiffers) holds = false;
  if (hasher) {
    const std::string hex = hasher->hex();
    if (hex != *check.manifestHex) {
      report(FaultKind::checksum, "its " + std::string(digest::AlgorithmName(check.algorithm)) + " sum is " + hex +
                                      ", " + *check.manifestPath + " says " + *check.manifestHex);
      holds = false;
    }
  }
  return holds;
}

}  // namespace translator
