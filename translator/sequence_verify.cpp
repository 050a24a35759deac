#include "translator/sequence_verify.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <numeric>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pipeline/frame_file.h"
#include "pipeline/ordered_pool.h"
#include "platform/digest/checksum_file.h"
#include "platform/foundation/file_check.h"
#include "platform/foundation/file_descriptor.h"
#include "platform/foundation/path.h"
#include "platform/foundation/url.h"
#include "platform/quicktime/api/movies_error.h"
#include "translator/QTToDPXTranslator.h"
#include "translator/decoded_form.h"
#include "translator/decoder_stream.h"
#include "translator/frame_check.h"
#include "translator/frame_payload.h"
#include "translator/header_difference.h"
#include "translator/movie_frame_plan.h"
#include "translator/movie_header.h"
#include "translator/sound_verify.h"

namespace translator {
namespace {

// The manifest's sums of the sequence's files, by the path of each relative to the manifest's
// folder. Only the files of the sequence are kept, so a manifest of any length is read in memory
// bounded by the frames; a file with lines of two different sums (`md5sum -c` fails one of them)
// keeps both.
struct ManifestSums {
  std::optional<std::string> hex;
  std::optional<std::string> otherHex;
};
struct Manifest {
  std::string path;
  std::filesystem::path folder;  // absolute, normal
  digest::Algorithm algorithm = digest::Algorithm::md5;
  std::unordered_map<std::string, ManifestSums> sums;
};

// Makes paths comparable however they were spelled: with /w as the working directory,
// "out/../a/x.md5" gives /w/a. The work is on the text of the path, so symbolic links are not
// resolved.
std::filesystem::path AbsoluteFolderOf(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), ec);
  return p.lexically_normal().parent_path();
}

std::string ManifestKey(const std::filesystem::path& file) {
  // "./a.dpx" and "a.dpx" are the same line.
  return file.lexically_normal().string();
}

// The key of a frame file's line in a manifest of `folder`.
std::string FrameKey(const std::string& path, const std::filesystem::path& folder) {
  const std::filesystem::path absolute = AbsoluteFolderOf(path) / ns::LastPathComponent(path);
  return ManifestKey(absolute.lexically_relative(folder));
}

bool LoadManifest(const std::string& path, const FramePlan& plan, Manifest* out, std::string* problem) {
  out->path = path;
  out->folder = AbsoluteFolderOf(path);
  for (std::int32_t i = 0; i < plan.count(); ++i)
    out->sums.try_emplace(FrameKey(plan.pathForNumber(plan.at(plan.first() + i).number), out->folder));
  std::optional<digest::Algorithm> algorithm = digest::AlgorithmOfChecksumName(path);
  bool first = true;
  const auto take = [&](digest::ChecksumEntry&& e) {
    // Without a telling name, the first line's sum tells where it can (64 digits: SHA-256).
    if (first && !algorithm && e.hex.size() == digest::HexDigits(digest::Algorithm::sha256))
      algorithm = digest::Algorithm::sha256;
    first = false;
    if (!algorithm || e.hex.size() != digest::HexDigits(*algorithm)) return;
    const auto it = out->sums.find(ManifestKey(e.name));
    if (it == out->sums.end()) return;
    ManifestSums& sums = it->second;
    if (!sums.hex) {
      sums.hex = std::move(e.hex);
    } else if (*sums.hex != e.hex && !sums.otherHex) {
      sums.otherHex = std::move(e.hex);
    }
  };
  if (!digest::ReadChecksumFile(path, take, nullptr, problem)) return false;
  if (!algorithm) {
    *problem = path + ": its name does not say which sums it holds (name it .md5, .sha256 or .xxh128)";
    return false;
  }
  out->algorithm = *algorithm;
  return true;
}

class Verifier {
 public:
  // Holds references to all three arguments, so they must outlive the verifier.
  Verifier(const VerifyOptions& options, const std::function<void(const Fault&)>& onFault, VerifyResult* result)
      : options_(options), onFault_(onFault), result_(*result) {}

  void run(const std::string& moviePath, const std::string& folder);

 private:
  void report(const Fault& fault) {
    ++result_.faults[static_cast<std::size_t>(fault.kind)];
    if (onFault_) onFault_(fault);
  }
  void tellProgress(const FramePlan& plan) {
    ++released_;
    if (options_.progress) options_.progress(released_, plan.count());
  }
  bool openMovie(const std::string& moviePath);
  std::optional<Manifest> manifestFor(const FramePlan& plan);
  // What the frame's file is held against, from the movie and the manifest; none (and the fault in
  // *fault) when the movie cannot give the frame.
  std::optional<FrameCheck> checkFor(const FramePlan& plan, const PlannedFrame& frame, Fault* fault);
  void reportExtraFiles(const FramePlan& plan);
  // The header of the decoded pictures' files at a depth, as the translator hands it to its writers.
  // The decoded pictures' header, named as the translator names it for a sequence of that length.
  pipeline::SequenceHeader decodedHeader(const std::string& moviePath, codec::RgbLayout layout,
                                         std::int32_t sequenceLength) const;
  std::uint64_t decodedPayloadSize(codec::RgbLayout layout) const;
  // Whether the frame's file (its first bytes) has the header written for a decoded picture.
  bool holdsDecodedHeader(const FramePlan& plan, codec::RgbLayout layout, const std::string& moviePath);
  std::uint32_t timeCodeOf(const PlannedFrame& frame);

  const VerifyOptions& options_;
  const std::function<void(const Fault&)>& onFault_;
  VerifyResult& result_;
  std::unique_ptr<MyMovie> movie_;
  pipeline::SequenceHeader sequenceHeader_;
  bool littleEndianHeader_ = false;
  std::optional<Manifest> manifest_;
  // A movie whose frames a conversion with --decode decodes, and, when its files hold decoded
  // pictures, their layout.
  bool decodable_ = false;
  std::optional<codec::RgbLayout> decoded_;
  std::uint64_t decodedSize_ = 0;  // the image data of each decoded picture's file
  std::int32_t released_ = 0;      // frames whose check has been told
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
  WriteHeaderText(sequenceHeader_.header, HeaderReelOf(movie_.get(), options_.plan.reel, options_.plainHeader),
                  options_.headerText);
  sequenceHeader_.flipHeader = QTToDPXTranslator::isRuntimeBigEndian() == built.littleEndian;
  littleEndianHeader_ = built.littleEndian;
  decodable_ = !StoredAsTenBitRgb(movie_->codecType());
  return true;
}

pipeline::SequenceHeader Verifier::decodedHeader(const std::string& moviePath, codec::RgbLayout layout,
                                                 std::int32_t sequenceLength) const {
  const HeaderKind kind = options_.plainHeader ? HeaderKind::plain : HeaderKind::decodedRgb;
  MovieHeader built = BuildMovieHeader(movie_.get(), moviePath, kind, DecodedPicturesOf(layout));
  if (kind == HeaderKind::plain) SetPlainElementForm(built.header, layout);
  WriteHeaderText(built.header, HeaderReelOf(movie_.get(), options_.plan.reel, options_.plainHeader),
                  options_.headerText);
  if (!options_.plainHeader) WriteSequenceLength(built.header, sequenceLength);
  // Decoded pictures and their headers are big-endian.
  pipeline::SequenceHeader sequence;
  sequence.header = built.header;
  sequence.flipHeader = !QTToDPXTranslator::isRuntimeBigEndian();
  return sequence;
}

std::uint64_t Verifier::decodedPayloadSize(codec::RgbLayout layout) const {
  const DPXHeader& h = sequenceHeader_.header;  // host order
  return std::uint64_t{codec::RowBytes(layout, h.imageInfo.pixelsPerLine)} * h.imageInfo.numLines;
}

std::uint32_t Verifier::timeCodeOf(const PlannedFrame& frame) {
  if (frame.movieTime >= 0) return movie_->dpxTimecodeAtMovieTime(frame.movieTime);
  // A decoded picture is the one shown k-th, with the timecode of its showing.
  if (decoded_) return movie_->dpxTimecodeForPresentedFrame(frame.frame);
  return movie_->dpxTimecodeForFrame(frame.frame);
}

bool Verifier::holdsDecodedHeader(const FramePlan& plan, codec::RgbLayout layout, const std::string& moviePath) {
  if (plan.count() == 0) return false;
  const PlannedFrame frame = plan.at(plan.first());
  const std::string path = plan.pathForNumber(frame.number);
  if (ns::ReadableFileProblem(path)) return false;
  const ns::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  std::uint8_t found[kDPXHeaderSize];
  if (fd.get() < 0 || !ns::ReadFullyAt(fd.get(), 0, found, sizeof found)) return false;
  const pipeline::SequenceHeader sequence = decodedHeader(moviePath, layout, plan.sequenceLength());
  const std::optional<codec::RgbLayout> was = decoded_;
  decoded_ = layout;
  const std::uint32_t timeCode = timeCodeOf(frame);
  decoded_ = was;
  const std::optional<DPX_U32> framePosition =
      options_.plainHeader ? std::nullopt : std::optional<DPX_U32>(FramePositionOf(frame.number));
  const DPXHeader expected =
      pipeline::FrameHeader(sequence, path, decodedPayloadSize(layout), timeCode, framePosition, 0);
  return !HeaderDifference(std::span(reinterpret_cast<const std::uint8_t*>(&expected), sizeof expected),
                           std::span<const std::uint8_t>(found, sizeof found), false);
}

std::optional<Manifest> Verifier::manifestFor(const FramePlan& plan) {
  std::string path;
  if (options_.checksumFile) {
    path = *options_.checksumFile;
  } else {
    for (const digest::Algorithm a : {digest::Algorithm::md5, digest::Algorithm::sha256, digest::Algorithm::xxh128}) {
      const std::string candidate =
          ns::StringByAppendingPathComponent(plan.folder(), plan.stem() + "." + std::string(digest::AlgorithmName(a)));
      // Whatever has the name is the manifest: a FIFO, a folder or a link to a device in its place
      // is refused as such, not taken for no manifest.
      struct stat st {};
      if (::lstat(candidate.c_str(), &st) == 0) {
        path = candidate;
        break;
      }
    }
    if (path.empty()) return std::nullopt;
  }
  Manifest manifest;
  std::string problem;
  if (!LoadManifest(path, plan, &manifest, &problem)) {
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
  MovieFramePlan planned =
      PlanMovieFrames(movie_.get(), movie_->frameCount(), moviePath, outputFolder, options_.extension, options_.plan);
  if (decodable_) {
    // Decoded pictures are numbered from the first one shown; their files tell their depth.
    MovieFramePlan presented = PlanMovieFrames(movie_.get(), movie_->frameCount(), moviePath, outputFolder,
                                               options_.extension, options_.plan, true);
    if (options_.decoded) {
      decoded_ = options_.decoded;
    } else if (presented.plan) {
      using codec::RgbLayout;
      for (const RgbLayout layout : {RgbLayout::k10BitMethodA, RgbLayout::k16Bit, RgbLayout::k12BitMethodA,
                                     RgbLayout::k10BitRgbaMethodA, RgbLayout::k12BitRgbaMethodA, RgbLayout::k16BitRgba}) {
        if (holdsDecodedHeader(*presented.plan, layout, moviePath)) {
          decoded_ = layout;
          break;
        }
      }
    }
    if (decoded_) planned = std::move(presented);
  }
  if (!planned.plan) {
    result_.problem = moviePath + ": " + planned.problem;
    return;
  }
  const FramePlan& plan = *planned.plan;
  result_.folder = plan.folder();  // with its template's folders
  if (!options_.plainHeader) WriteSequenceLength(sequenceHeader_.header, plan.sequenceLength());
  manifest_ = manifestFor(plan);
  if (!result_.problem.empty()) return;
  if (decoded_) {
    result_.decodedFrames = true;
    if (!manifest_) {
      result_.needsManifest = true;
      result_.problem = "decoded frames: give the manifest (--checksum) to verify them (" + plan.folder() +
                        " holds none; a conversion with --checksum writes one)";
      return;
    }
    // From here the files are held against the decoded pictures' header.
    decodedSize_ = decodedPayloadSize(*decoded_);
    sequenceHeader_ = decodedHeader(moviePath, *decoded_, plan.sequenceLength());
    littleEndianHeader_ = false;
  }
  if (manifest_) {
    result_.checksumFile = manifest_->path;
    result_.algorithm = manifest_->algorithm;
  }
  result_.checked = true;
  if (plan.count() > 0) {
    const auto end = [&](std::int32_t position) {
      const PlannedFrame frame = plan.at(position);
      return VerifyResult::End{plan.pathForNumber(frame.number), position, frame.number, timeCodeOf(frame)};
    };
    result_.first = end(plan.first());
    result_.last = end(plan.first() + plan.count() - 1);
  }

  // The movie is read here, in frame order; the files are read and compared by the workers, and
  // their faults told in frame order as each check is released. The pool goes before the movie,
  // whose file its workers read.
  pipeline::OrderedPool pool(manifest_ && options_.hashingWorkers > 0 ? options_.hashingWorkers : options_.workers);
  result_.workers = pool.workers();
  std::vector<FrameCheckBuffers> buffers(static_cast<std::size_t>(pool.workers()));
  struct Job {
    FrameCheck check;
    std::vector<Fault> faults;
    bool holds = false;
  };
  for (std::int32_t i = 0; i < plan.count(); ++i) {
    ++result_.framesChecked;
    auto job = std::make_shared<Job>();
    Fault fault;
    std::optional<FrameCheck> check = checkFor(plan, plan.at(plan.first() + i), &fault);
    if (!check) {
      pool.submit({}, [this, fault, &plan] {
        report(fault);
        tellProgress(plan);
      });
      continue;
    }
    job->check = std::move(*check);
    pool.submit(
        [job, &buffers](pipeline::Worker& worker) {
          job->holds = CheckFrameFile(job->check, buffers[static_cast<std::size_t>(worker.index())], &job->faults);
        },
        [this, job, &plan] {
          for (const Fault& f : job->faults) report(f);
          if (job->holds) ++result_.framesHeld;
          tellProgress(plan);
        });
  }
  pool.drain();
  reportExtraFiles(plan);
  result_.soundFilesChecked =
      VerifySoundFiles(*movie_, plan, options_.audio, options_.soundDecoders, [this](const Fault& f) { report(f); });
}

std::optional<FrameCheck> Verifier::checkFor(const FramePlan& plan, const PlannedFrame& frame, Fault* fault) {
  FrameCheck check;
  check.position = frame.position;
  check.path = plan.pathForNumber(frame.number);
  *fault = Fault{FaultKind::frameNotInMovie, frame.position, check.path, ""};
  if (decoded_) {
    // Nothing of the movie is read for a decoded picture: its bytes are the manifest's to hold.
    check.payloadSizeOnly = decodedSize_;
  } else if (!movie_->sampleLocationForFrame(frame.frame, &check.sample)) {
    fault->detail = "the movie cannot give the frame's sample: " + SampleFailureReason(qt::GetMoviesErrorText());
    return std::nullopt;
  } else if (check.sample.size == 0) {
    std::uint32_t size = 0;
    const qt::Handle h = movie_->pixelDataForFrame(frame.frame, &size);
    if (h == nullptr || h->data() == nullptr || size == 0 || size > static_cast<std::uint64_t>(qt::GetHandleSize(h))) {
      fault->detail = "the movie cannot give the frame's sample";
      return std::nullopt;
    }
    // The movie's block is its own until the next fetch: the check keeps a copy.
    check.fetched.assign(h->data(), h->data() + size);
  }
  if (const auto problem = decoded_ ? std::nullopt : FrameProblem(*movie_, check.sampleSize())) {
    fault->detail = "the movie's frame cannot be written: " + *problem;
    return std::nullopt;
  }
  // The header written for the frame, as it goes into the file; its creation time is not compared.
  const std::uint32_t timeCode = timeCodeOf(frame);
  const std::optional<DPX_U32> framePosition =
      options_.plainHeader ? std::nullopt : std::optional<DPX_U32>(FramePositionOf(frame.number));
  check.header = pipeline::FrameHeader(sequenceHeader_, check.path, check.sampleSize(), timeCode, framePosition, 0);
  check.littleEndianHeader = littleEndianHeader_;
  if (manifest_) {
    check.manifestPath = &manifest_->path;
    check.algorithm = manifest_->algorithm;
    const auto line = manifest_->sums.find(FrameKey(check.path, manifest_->folder));
    if (line != manifest_->sums.end()) {
      check.manifestHex = line->second.hex;
      check.otherManifestHex = line->second.otherHex;
    }
  }
  return check;
}

void Verifier::reportExtraFiles(const FramePlan& plan) {
  const std::int64_t firstNumber = plan.at(0).number;
  const std::int64_t endNumber = firstNumber + plan.sequenceLength();
  std::vector<std::pair<std::int64_t, std::string>> extra;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(plan.folder().c_str()), &::closedir);
  if (!dir) return;  // every frame of the range was reported missing already
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    // Only the names the plan's naming gives (the padding included) are the sequence's.
    const std::optional<std::int64_t> number = plan.naming().numberOf(name);
    if (!number) continue;
    if (*number < firstNumber || *number >= endNumber)
      extra.emplace_back(*number, ns::StringByAppendingPathComponent(plan.folder(), name));
  }
  std::sort(extra.begin(), extra.end());
  for (const auto& [number, path] : extra) {
    report(Fault{FaultKind::extraFile, -1, path,
                 "the movie has " + std::to_string(plan.sequenceLength()) + " frames, numbered " +
                     std::to_string(firstNumber) + " to " + std::to_string(endNumber - 1)});
  }
}

}  // namespace

// The switch has no default, so compilers that warn about unhandled enum values can point out a
// new kind without a name.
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

// The 64-bit start value sets the type of the sum; a plain 0 would add up in int.
std::int64_t VerifyResult::faultCount() const { return std::accumulate(faults.begin(), faults.end(), std::int64_t{0}); }

// The verifier is a temporary, so the movie it opened is released before the result is returned.
VerifyResult VerifySequence(const std::string& moviePath, const std::string& folder, const VerifyOptions& options,
                            const std::function<void(const Fault&)>& onFault) {
  VerifyResult result;
  Verifier(options, onFault, &result).run(moviePath, folder);
  return result;
}

}  // namespace translator
