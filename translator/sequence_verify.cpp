#include "translator/sequence_verify.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <numeric>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dpx/header_template.h"
#include "pipeline/frame_file.h"
#include "platform/digest/checksum_file.h"
#include "platform/foundation/file_check.h"
#include "platform/foundation/file_descriptor.h"
#include "platform/foundation/path.h"
#include "platform/foundation/url.h"
#include "platform/quicktime/api/movies_error.h"
#include "translator/QTToDPXTranslator.h"
#include "translator/frame_payload.h"
#include "translator/header_difference.h"
#include "translator/movie_frame_plan.h"
#include "translator/movie_header.h"

namespace translator {
namespace {

// Files and samples are compared in pieces of this size: memory stays bounded whatever the frame.
constexpr std::size_t kPiece = 256u << 10;

// Reads land in page-aligned buffers: the kernel copies from the page cache into an aligned one
// several times faster than into one that starts part way into a page, as malloc's large blocks do.
struct FreeAligned {
  void operator()(std::uint8_t* p) const { std::free(p); }
};
using PieceBuffer = std::unique_ptr<std::uint8_t[], FreeAligned>;

PieceBuffer NewPieceBuffer() {
  auto* p = static_cast<std::uint8_t*>(std::aligned_alloc(4096, kPiece));
  if (p == nullptr) throw std::bad_alloc();
  return PieceBuffer(p);
}

// The movie's bytes of one frame: where the movie keeps them (a file, or memory), or a copy the
// movie source fetched when it cannot say where they lie.
struct FrameSample {
  qt::MediaSampleLocation where;
  std::span<const std::uint8_t> fetched;

  bool read(std::uint64_t offset, std::uint8_t* to, std::size_t n) const {
    if (!fetched.empty()) {
      std::memcpy(to, fetched.data() + offset, n);
      return true;
    }
    if (where.memory != nullptr) {
      std::memcpy(to, where.memory + offset, n);
      return true;
    }
    return ns::ReadFullyAt(where.fd, where.offset + offset, to, n);
  }
  std::uint64_t size() const { return fetched.empty() ? where.size : fetched.size(); }
};

// The manifest's lines by the path of their file relative to the manifest's folder.
struct Manifest {
  std::string path;
  std::filesystem::path folder;  // absolute, normal
  digest::Algorithm algorithm = digest::Algorithm::md5;
  std::unordered_map<std::string, std::string> sums;
};

std::filesystem::path AbsoluteFolderOf(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), ec);
  return p.lexically_normal().parent_path();
}

std::string ManifestKey(const std::filesystem::path& file) {
  // "./a.dpx" and "a.dpx" are the same line.
  return file.lexically_normal().string();
}

bool LoadManifest(const std::string& path, Manifest* out, std::string* problem) {
  digest::ChecksumFile file;
  if (!digest::ReadChecksumFile(path, &file, problem)) return false;
  const std::optional<digest::Algorithm> algorithm = digest::AlgorithmOfChecksumFile(path, file);
  if (!algorithm) {
    *problem = path + ": its name does not say which sums it holds (name it .md5, .sha256 or .xxh128)";
    return false;
  }
  out->path = path;
  out->folder = AbsoluteFolderOf(path);
  out->algorithm = *algorithm;
  for (digest::ChecksumEntry& e : file.entries) {
    if (e.hex.size() != digest::HexDigits(*algorithm)) continue;
    out->sums.emplace(ManifestKey(e.name), std::move(e.hex));
  }
  return true;
}

class Verifier {
 public:
  Verifier(const VerifyOptions& options, const std::function<void(const Fault&)>& onFault, VerifyResult* result)
      : options_(options),
        onFault_(onFault),
        result_(*result),
        filePiece_(NewPieceBuffer()),
        samplePiece_(NewPieceBuffer()) {}

  void run(const std::string& moviePath, const std::string& folder);

 private:
  void report(FaultKind kind, std::int32_t position, const std::string& path, std::string detail) {
    ++result_.faults[static_cast<std::size_t>(kind)];
    if (onFault_) onFault_(Fault{kind, position, path, std::move(detail)});
  }
  bool openMovie(const std::string& moviePath);
  std::optional<Manifest> manifestFor(const FramePlan& plan);
  void checkFrame(const FramePlan& plan, const PlannedFrame& frame);
  std::optional<FrameSample> sampleOf(const PlannedFrame& frame, std::int32_t position, const std::string& path);
  // Compares the file with the expected header and the sample, hashing it whole for the manifest.
  bool checkFile(int fd, std::uint64_t fileSize, const std::string& path, std::int32_t position,
                 std::span<const std::uint8_t> header, const FrameSample& sample);
  void reportExtraFiles(const FramePlan& plan);

  const VerifyOptions& options_;
  const std::function<void(const Fault&)>& onFault_;
  VerifyResult& result_;
  std::unique_ptr<MyMovie> movie_;
  pipeline::SequenceHeader sequenceHeader_;
  bool littleEndianHeader_ = false;
  std::optional<Manifest> manifest_;
  PieceBuffer filePiece_;
  PieceBuffer samplePiece_;
};

bool Verifier::openMovie(const std::string& moviePath) {
  // A FIFO or a device is never opened: opening one can wait for ever.
  if (const auto problem = ns::ReadableFileProblem(moviePath)) {
    result_.problem = moviePath + ": " + *problem;
    return false;
  }
  const auto url = ns::NSURL::fileURLWithPath(moviePath);
  if (url) {
    auto movie = std::make_unique<MyMovie>();
    if (movie->initWithURL(*url, true) != nullptr && movie->movie() != nullptr) movie_ = std::move(movie);
  }
  if (!movie_) {
    result_.problem = moviePath + ": not a movie it can read (" + qt::GetMoviesErrorText() + ")";
    return false;
  }
  if (movie_->videoTrack() == nullptr) {
    result_.problem = moviePath + ": the movie has no video track";
    return false;
  }
  if (const auto mismatch = DescriptionMismatch(movie_->videoMedia())) {
    result_.problem = moviePath + ": " + *mismatch + "; such a movie is not converted";
    return false;
  }
  const MovieHeader built =
      BuildMovieHeader(movie_.get(), moviePath, options_.plainHeader ? HeaderKind::plain : HeaderKind::truthful);
  // As the translator hands it to its writers: converted when the files' byte order is not the host's.
  sequenceHeader_.header = built.header;
  sequenceHeader_.flipHeader = QTToDPXTranslator::isRuntimeBigEndian() == built.littleEndian;
  littleEndianHeader_ = built.littleEndian;
  return true;
}

std::optional<Manifest> Verifier::manifestFor(const FramePlan& plan) {
  std::string path;
  if (options_.checksumFile) {
    path = *options_.checksumFile;
  } else {
    for (const digest::Algorithm a : {digest::Algorithm::md5, digest::Algorithm::sha256, digest::Algorithm::xxh128}) {
      const std::string candidate =
          ns::StringByAppendingPathComponent(plan.folder(), plan.stem() + "." + std::string(digest::AlgorithmName(a)));
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        path = candidate;
        break;
      }
    }
    if (path.empty()) return std::nullopt;
  }
  Manifest manifest;
  std::string problem;
  if (!LoadManifest(path, &manifest, &problem)) {
    result_.problem = problem;
    return std::nullopt;
  }
  return manifest;
}

void Verifier::run(const std::string& moviePath, const std::string& folder) {
  if (!openMovie(moviePath)) return;
  std::string outputFolder = folder.empty() ? std::string(".") : folder;
  if (options_.subFolders) {
    outputFolder = ns::StringByAppendingPathComponent(
        outputFolder, ns::StringByDeletingPathExtension(ns::LastPathComponent(moviePath)) + "_");
  }
  result_.folder = outputFolder;
  const MovieFramePlan planned =
      PlanMovieFrames(movie_.get(), movie_->frameCount(), moviePath, outputFolder, options_.extension, options_.plan);
  if (!planned.plan) {
    result_.problem = moviePath + ": " + planned.problem;
    return;
  }
  const FramePlan& plan = *planned.plan;
  manifest_ = manifestFor(plan);
  if (!result_.problem.empty()) return;
  if (manifest_) {
    result_.checksumFile = manifest_->path;
    result_.algorithm = manifest_->algorithm;
  }
  result_.checked = true;
  for (std::int32_t i = 0; i < plan.count(); ++i) {
    ++result_.framesChecked;
    checkFrame(plan, plan.at(plan.first() + i));
  }
  reportExtraFiles(plan);
}

std::optional<FrameSample> Verifier::sampleOf(const PlannedFrame& frame, std::int32_t position,
                                              const std::string& path) {
  FrameSample sample;
  if (!movie_->sampleLocationForFrame(frame.frame, &sample.where) || sample.where.size == 0) {
    std::uint32_t size = 0;
    const qt::Handle h = movie_->pixelDataForFrame(frame.frame, &size);
    if (h == nullptr || h->data() == nullptr || size == 0 || size > static_cast<std::uint64_t>(qt::GetHandleSize(h))) {
      report(FaultKind::frameNotInMovie, position, path, "the movie cannot give the frame's sample");
      return std::nullopt;
    }
    // Held by the movie until its next fetch, which comes with the next frame.
    sample.fetched = std::span<const std::uint8_t>(h->data(), size);
  }
  if (const auto problem = FrameProblem(*movie_, sample.size())) {
    report(FaultKind::frameNotInMovie, position, path, "the movie's frame cannot be written: " + *problem);
    return std::nullopt;
  }
  return sample;
}

void Verifier::checkFrame(const FramePlan& plan, const PlannedFrame& frame) {
  const std::string path = plan.pathForNumber(frame.number);
  const std::int32_t position = frame.position;
  const std::optional<FrameSample> sample = sampleOf(frame, position, path);
  if (!sample) return;

  // The header written for the frame, as it goes into the file; its creation time is not compared.
  const std::uint32_t timeCode =
      frame.movieTime >= 0 ? movie_->dpxTimecodeAtMovieTime(frame.movieTime) : movie_->dpxTimecodeForFrame(frame.frame);
  const DPXHeader header = pipeline::FrameHeader(sequenceHeader_, path, sample->size(), timeCode, 0);

  // O_NONBLOCK: a FIFO put in a file's place opens at once, and is then refused as no regular file.
  const ns::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT) {
      report(FaultKind::missing, position, path, "");
    } else {
      report(FaultKind::unreadable, position, path, ns::SystemErrorText(errno));
    }
    return;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    report(FaultKind::unreadable, position, path, ns::SystemErrorText(errno));
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    report(FaultKind::unreadable, position, path, "not a regular file");
    return;
  }
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  const auto headerBytes = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&header), sizeof header);
  if (checkFile(fd.get(), static_cast<std::uint64_t>(st.st_size), path, position, headerBytes, *sample))
    ++result_.framesHeld;
}

bool Verifier::checkFile(int fd, std::uint64_t fileSize, const std::string& path, std::int32_t position,
                         std::span<const std::uint8_t> header, const FrameSample& sample) {
  std::optional<digest::Hasher> hasher;
  std::string manifestHex;
  if (manifest_) {
    const std::filesystem::path absolute = AbsoluteFolderOf(path) / ns::LastPathComponent(path);
    const auto line = manifest_->sums.find(ManifestKey(absolute.lexically_relative(manifest_->folder)));
    if (line == manifest_->sums.end()) {
      report(FaultKind::checksum, position, path, "no line for it in " + manifest_->path);
    } else {
      manifestHex = line->second;
      hasher = digest::Hasher::make(manifest_->algorithm);
      if (!hasher) report(FaultKind::checksum, position, path, "the system's library gives no hasher for its sum");
    }
  }

  // A manifest without a line for the file is a fault already.
  bool holds = !manifest_ || !manifestHex.empty();
  const std::uint64_t headerBytes = std::min<std::uint64_t>(fileSize, header.size());
  const std::uint64_t payloadSize = fileSize - headerBytes;
  bool payloadDiffers = false;
  if (payloadSize != sample.size() && fileSize >= header.size()) {
    report(FaultKind::changedPayload, position, path,
           "it holds " + std::to_string(payloadSize) + " bytes of image data, the movie's sample " +
               std::to_string(sample.size()));
    payloadDiffers = true;
  }
  // One pass over the file, in bounded pieces: the header first, then the payload beside the
  // movie's sample; every byte goes to the hasher as it is read.
  for (std::uint64_t at = 0; at < fileSize;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize - at, kPiece));
    if (!ns::ReadFullyAt(fd, at, filePiece_.get(), n)) {
      report(FaultKind::unreadable, position, path, "reading it failed: " + ns::SystemErrorText(errno));
      return false;
    }
    const std::span<const std::uint8_t> piece(filePiece_.get(), n);
    if (hasher) hasher->update(piece);
    if (at == 0) {
      const std::size_t headPart = static_cast<std::size_t>(std::min<std::uint64_t>(n, headerBytes));
      if (const auto difference = HeaderDifference(header, piece.subspan(0, headPart), littleEndianHeader_)) {
        report(FaultKind::changedHeader, position, path, *difference);
        holds = false;
      }
    }
    // The payload bytes of this piece: from the file's offset `from` on.
    const std::uint64_t from = std::max<std::uint64_t>(at, header.size());
    const std::uint64_t to = std::min<std::uint64_t>(at + n, header.size() + sample.size());
    if (!payloadDiffers && from < to) {
      const std::size_t count = static_cast<std::size_t>(to - from);
      const std::uint64_t sampleOffset = from - header.size();
      if (!sample.read(sampleOffset, samplePiece_.get(), count)) {
        report(FaultKind::frameNotInMovie, position, path,
               "the movie's sample cannot be read: " + ns::SystemErrorText(errno));
        return false;
      }
      const std::uint8_t* mine = piece.data() + (from - at);
      if (std::memcmp(mine, samplePiece_.get(), count) != 0) {
        std::size_t k = 0;
        while (mine[k] == samplePiece_[k]) ++k;
        report(FaultKind::changedPayload, position, path,
               "its image data differ from the movie's sample from byte " + std::to_string(sampleOffset + k) + " of " +
                   std::to_string(sample.size()));
        payloadDiffers = true;
      }
    }
    // Without a manifest to check, the rest of a file that differs already need not be read.
    if (!hasher && payloadDiffers) break;
    at += n;
  }
  if (payloadDiffers) holds = false;
  if (hasher) {
    const std::string hex = hasher->hex();
    if (hex != manifestHex) {
      report(FaultKind::checksum, position, path,
             "its " + std::string(digest::AlgorithmName(manifest_->algorithm)) + " sum is " + hex + ", " +
                 manifest_->path + " says " + manifestHex);
      holds = false;
    }
  }
  return holds;
}

void Verifier::reportExtraFiles(const FramePlan& plan) {
  const std::string prefix = plan.stem() + "_";
  const std::string& ext = plan.extension();
  const std::int64_t firstNumber = plan.at(0).number;
  const std::int64_t endNumber = firstNumber + plan.sequenceLength();
  std::vector<std::pair<std::int64_t, std::string>> extra;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(plan.folder().c_str()), &::closedir);
  if (!dir) return;  // every frame of the range was reported missing already
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name.size() <= prefix.size() + ext.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - ext.size()) != ext)
      continue;
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - ext.size());
    std::int64_t number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.front() == '-' || digits.front() == '+')
      continue;
    // Only the names the plan's numbering gives (the padding included) are the sequence's.
    const std::string path = plan.pathForNumber(number);
    if (ns::LastPathComponent(path) != name) continue;
    if (number < firstNumber || number >= endNumber) extra.emplace_back(number, path);
  }
  std::sort(extra.begin(), extra.end());
  for (const auto& [number, path] : extra) {
    report(FaultKind::extraFile, -1, path,
           "the movie has " + std::to_string(plan.sequenceLength()) + " frames, numbered " +
               std::to_string(firstNumber) + " to " + std::to_string(endNumber - 1));
  }
}

}  // namespace

std::string_view FaultKindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::missing:
      return "missing";
    case FaultKind::changedPayload:
      return "changed payload";
    case FaultKind::changedHeader:
      return "changed header";
    case FaultKind::checksum:
      return "checksum mismatch";
    case FaultKind::unreadable:
      return "unreadable";
    case FaultKind::frameNotInMovie:
      return "frame not in movie";
    case FaultKind::extraFile:
      return "unexpected extra frame";
  }
  return "";
}

std::int64_t VerifyResult::faultCount() const { return std::accumulate(faults.begin(), faults.end(), std::int64_t{0}); }

VerifyResult VerifySequence(const std::string& moviePath, const std::string& folder, const VerifyOptions& options,
                            const std::function<void(const Fault&)>& onFault) {
  VerifyResult result;
  Verifier(options, onFault, &result).run(moviePath, folder);
  return result;
}

}  // namespace translator
