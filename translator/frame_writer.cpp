// saveFrame: the DPX file of one video frame, the movie's header completed, then the frame's stored
// sample bytes, unchanged. The reader's part is here, on the translating thread, in frame order:
// the file's name, where the sample lies, the frame's timecode, and the frames that cannot be got.
// A worker writes the file (pipeline/frame_file); what the file tells once it is whole (the path
// listed, the listener, the sinks, progress, the cancel question) comes back here in frame order.
// Decoded frames (decoded_frames.cpp) take the same way.
#include <cstdint>
#include <memory>
#include <utility>

#include "dpx/header_template.h"
#include "platform/foundation/file_check.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/system_log.h"
#include "translator/QTToDPXTranslator.h"
#include "translator/checksum_manifest.h"
#include "translator/frame_check.h"
#include "translator/frame_payload.h"
#include "translator/header_text.h"

std::int16_t QTToDPXTranslator::saveFrame(std::int32_t frame) {
  writeFrame(m_plan.at(frame));
  if (!m_sharedPool) pool().drain();
  return m_lastFrameStatus;
}

pipeline::OrderedPool& QTToDPXTranslator::pool() {
  if (m_sharedPool) return *m_sharedPool;
  // As the action's: a wide window, for small frames (each job says its frame's size).
  if (!m_ownPool) m_ownPool = std::make_unique<pipeline::OrderedPool>(m_options.workers, pipeline::kLightJobsWindow);
  return *m_ownPool;
}

void QTToDPXTranslator::writeFrame(const translator::PlannedFrame& planned) {
  const std::int32_t frame = planned.position;
  const std::string outputPath = m_plan.pathForNumber(planned.number + m_frameCountOffset);
  ns::NSLog(ns::StringWithFormat("Frame %d: %s\n", frame, outputPath.c_str()));

  qt::MediaSampleLocation where;
  const bool located = m_myMovie && m_myMovie->sampleLocationForFrame(planned.frame, &where);
  if (m_myMovie && !located) {
    // One line: the movie, the frame and the engine's reason (a sample outside its data file).
    ns::NSLog(ns::StringWithFormat("Error: %s: frame %d: %s!\n", m_sourceFilePath.c_str(), frame,
                                   translator::SampleFailureReason(qt::GetMoviesErrorText()).c_str()),
              ns::LogKind::failure);
    return skipFrame(frame);
  }
  if (!located || where.size == 0) {
    // The movie source says why in its own words, as it does when it is asked for the bytes.
    if (m_myMovie) {
      std::uint32_t ignored = 0;
      (void)m_myMovie->pixelDataForFrame(planned.frame, &ignored);
    }
    ns::NSLog(ns::StringWithFormat("Error: could not get frame data for frame %d!\n", frame), ns::LogKind::failure);
    return skipFrame(frame);
  }
  // A sample shorter than its codec's frame, or too large for a DPX file, cannot be the image the
  // header describes: such a frame cannot be got either.
  if (const auto problem = translator::FrameProblem(*m_myMovie, where.size)) {
    ns::NSLog(ns::StringWithFormat("Error: frame %d: %s!\n", frame, problem->c_str()), ns::LogKind::failure);
    ns::NSLog(ns::StringWithFormat("Error: could not get frame data for frame %d!\n", frame), ns::LogKind::failure);
    return skipFrame(frame);
  }
  pipeline::FrameFile file;
  file.path = outputPath;
  file.sample = where;
  writeFrameFile(planned, std::move(file));
}

std::optional<std::time_t> QTToDPXTranslator::fixedCreationTime() const {
  const CreationTime& c = m_options.creationTime;
  if (c.from == CreationTime::From::fixed) return c.at;
  if (c.from != CreationTime::From::movie || m_myMovie == nullptr || m_myMovie->movie() == nullptr) return std::nullopt;
  // Seconds from 1904 to 1970; a movie header that says 0 gives no date.
  constexpr std::uint64_t kFrom1904To1970 = 2082844800;
  const std::uint64_t created = qt::GetMovieCreationTime(m_myMovie->movie());
  if (created <= kFrom1904To1970 || created - kFrom1904To1970 > static_cast<std::uint64_t>(INT64_MAX / 2))
    return std::nullopt;
  return static_cast<std::time_t>(created - kFrom1904To1970);
}

void QTToDPXTranslator::beginSequence() {
  if (m_sequenceBegun) return;
  m_sequenceBegun = true;
  auto shared = std::make_shared<pipeline::SequenceHeader>();
  shared->header = m_dpxHeader;
  // Only the copies that go into the files are converted; the template stays in host order.
  shared->flipHeader = isRuntimeBigEndian() == m_bLittleEndianHeader;
  if (m_fileAttr) shared->permissions = m_fileAttr->posixPermissions;
  shared->creationTime = fixedCreationTime();
  m_sequenceHeader = std::move(shared);
  m_sequence = {m_sourceFilePath, m_plan.folder(), m_plan.stem(), m_plan.extension()};
  if (m_sinks.empty()) return;
  ++m_pendingFrames;
  pool().submit({}, [this] {
    --m_pendingFrames;
    for (pipeline::FileSink* sink : m_sinks) sink->sequenceBegins(m_sequence);
  });
}

void QTToDPXTranslator::endSequence() {
  if (!m_sequenceBegun || m_sinks.empty()) return;
  ++m_pendingFrames;
  pool().submit({}, [this] {
    --m_pendingFrames;
    const pipeline::SequenceEnd end{m_canceled, m_frameStatus != 0, m_filesTold, m_plan.count()};
    for (pipeline::FileSink* sink : m_sinks) sink->sequenceEnds(m_sequence, end);
    if (m_manifest) tellManifestEnd();
  });
}

// A manifest asked for and not written fails the movie, as a frame's file would, told with the
// movie; after a frame failed, the movie tells that failure and the manifest's is told on its own.
void QTToDPXTranslator::tellManifestEnd() {
  const std::string& failure = m_manifest->failure();
  if (!failure.empty() && m_frameStatus == 0) {
    ns::NSLog("Error: " + failure + "!\n", ns::LogKind::failure);
    m_frameStatus = fail(-20, failure);
    m_threadReturnErr = m_frameStatus;
  } else if (!failure.empty()) {
    ns::NSLog("Error: " + m_sourceFilePath + ": " + failure + "\n", ns::LogKind::failure);
  }
  // Where the sums went belongs to a failure's report, which -q never hides.
  const ns::LogKind kind = m_frameStatus != 0 ? ns::LogKind::failure : ns::LogKind::warning;
  for (const std::string& notice : m_manifest->notices()) {
    ns::NSLog("Warning: " + m_sourceFilePath + ": " + notice + "\n", kind);
  }
}

void QTToDPXTranslator::writeFrameFile(const translator::PlannedFrame& planned, pipeline::FrameFile file,
                                       PreparePayload prepare, std::uint64_t preparedBytes) {
  beginSequence();
  file.sequence = m_sequenceHeader;
  // A frame of the edit list's showing has the timecode of where it is shown; so has a decoded
  // picture (frame k is the one shown k-th). A copied sample keeps its own sample's.
  if (planned.movieTime >= 0) {
    file.timeCode = m_myMovie->dpxTimecodeAtMovieTime(planned.movieTime);
  } else if (m_bDecodeFrames) {
    file.timeCode = m_myMovie->dpxTimecodeForPresentedFrame(planned.frame);
  } else {
    file.timeCode = m_myMovie->dpxTimecodeForFrame(planned.frame);
  }
  if (!m_options.plainHeader) file.framePosition = translator::FramePositionOf(planned.number + m_frameCountOffset);
  for (pipeline::FileSink* sink : m_sinks) file.observers.push_back(sink->observeFile(m_sequence, file.path));

  // The job outlives this call: the worker writes it (or keeps the file there), the release tells it.
  struct Job {
    pipeline::FrameFile file;
    pipeline::FrameFileResult result;
    // A frame to keep: what the file already there is held against, as verify holds it (the old
    // manifest aside: the comparison with the movie is the stronger proof), and the sinks'
    // observers fed that file's bytes as they are read. A file that differs is written afresh with
    // the observers above, which have seen nothing yet.
    std::optional<translator::FrameCheck> keep;
    std::vector<std::unique_ptr<pipeline::WriteObserver>> keptObservers;
    bool kept = false;
    std::string unprepared;  // why the payload could not be made
  };
  auto job = std::make_shared<Job>();
  job->file = std::move(file);
  std::vector<translator::FrameCheckBuffers>* buffers = nullptr;
  if (planned.keepIfItHolds) {
    translator::FrameCheck& check = job->keep.emplace();
    const pipeline::FrameFile& f = job->file;
    check.position = planned.position;
    check.path = f.path;
    check.header = pipeline::FrameHeader(*f.sequence, f.path, f.payloadSize(), f.timeCode, f.framePosition, 0);
    check.littleEndianHeader = m_bLittleEndianHeader;
    if (f.sample) {
      check.sample = *f.sample;
    } else {
      check.sample.memory = f.bytes.data();
      check.sample.size = f.bytes.size();
    }
    for (pipeline::FileSink* sink : m_sinks) job->keptObservers.push_back(sink->observeFile(m_sequence, f.path));
    if (!m_keepBuffers) {
      m_keepBuffers = std::make_unique<std::vector<translator::FrameCheckBuffers>>(
          static_cast<std::size_t>(pool().workers()));
    }
    buffers = m_keepBuffers.get();
  }
  ++m_pendingFrames;
  pool().submit(
      [job, buffers, prepare = std::move(prepare)](pipeline::Worker& worker) {
        if (prepare) {
          job->unprepared = prepare(worker, job->file);
          if (!job->unprepared.empty()) return;
        }
        if (job->keep) {
          const translator::FileBytesSeen seen = [&](std::span<const std::uint8_t> bytes) {
            for (const auto& o : job->keptObservers)
              if (o) o->wrote(bytes);
          };
          std::vector<translator::Fault> faults;
          if (translator::CheckFrameFile(*job->keep, (*buffers)[static_cast<std::size_t>(worker.index())], &faults,
                                         &seen)) {
            job->kept = true;
            job->result = {pipeline::FrameFileResult::Outcome::written, 0,
                           job->file.payloadSize() + kDPXHeaderSize};
            return;
          }
        }
        job->result = pipeline::WriteFrameFile(job->file, worker);
      },
      [this, job, planned] {
        --m_pendingFrames;
        if (!job->unprepared.empty()) {
          // As a frame whose picture cannot be decoded on this thread: no file, and the loop goes on.
          ns::NSLog(ns::StringWithFormat("Error: could not decode frame %d (%s)!\n", planned.position,
                                         job->unprepared.c_str()),
                    ns::LogKind::failure);
          m_currentFrame = planned.position;
          m_lastFrameStatus = 0;
          return askCancel();
        }
        frameFileDone(planned, job->file, job->result, job->kept, job->kept ? job->keptObservers : job->file.observers);
      },
      job->file.payloadSize() + preparedBytes + kDPXHeaderSize);
}

void QTToDPXTranslator::skipFrame(std::int32_t position) {
  beginSequence();
  ++m_pendingFrames;
  pool().submit({}, [this, position] {
    --m_pendingFrames;
    // No file, no list entry, no progress report; the loop goes on after the cancel question.
    m_currentFrame = position;
    m_lastFrameStatus = 0;
    askCancel();
  });
}

void QTToDPXTranslator::askCancel() {
  if (m_stopped || !m_progressCallback || !m_progressCallback->isCanceled()) return;
  m_stopped = true;
  m_canceled = true;
}

void QTToDPXTranslator::frameFileDone(const translator::PlannedFrame& planned, const pipeline::FrameFile& file,
                                      const pipeline::FrameFileResult& result, bool kept,
                                      const std::vector<std::unique_ptr<pipeline::WriteObserver>>& observers) {
  const std::int32_t frame = planned.position;
  m_currentFrame = frame;
  using Outcome = pipeline::FrameFileResult::Outcome;
  if (result.outcome == Outcome::unreadable) {
    // Read and lost by the worker, as if the movie source had not given its bytes: skipped.
    if (!m_stopped)
      ns::NSLog(ns::StringWithFormat("Error: could not get frame data for frame %d!\n", frame), ns::LogKind::failure);
    m_lastFrameStatus = 0;
    return askCancel();
  }
  if (result.outcome == Outcome::notCreated) {
    // Frames handed over after a failure are told when whole, and otherwise pass unnoticed: the
    // movie has failed already.
    if (m_stopped) return;
    ns::NSLog(ns::StringWithFormat("Error: could not create file for frame %d!\n", frame), ns::LogKind::failure);
    m_lastFrameStatus = fail(-20, ns::StringWithFormat("could not create %s for frame %d: ", file.path.c_str(), frame) +
                                      ns::SystemErrorText(result.error));
    m_frameStatus = m_lastFrameStatus;
    m_threadReturnErr = m_frameStatus;
    m_stopped = true;
  } else {
    m_lastFrameStatus = 0;
    if (m_options.keepFilePaths) m_targetFiles.push_back(file.path);
    ++m_filesTold;
    if (kept) ++m_filesKept;
    for (std::size_t i = 0; i < m_sinks.size(); ++i) {
      m_sinks[i]->fileIsWhole(
          {frame, planned.number + m_frameCountOffset, file.path, result.size, observers[i].get(), kept});
    }
    if (m_fileListener) m_fileListener->fileIsWhole(file.path);
  }

  ++m_currentFrame;
  if (auto* progress = dynamic_cast<DpxProgressCallback*>(m_progressCallback)) {
    // Counted within the plan: a range of frames runs from 1 of its own count to all of it.
    progress->updateDpxCount(m_currentFrame - m_plan.first(), m_plan.count() > 0 ? m_plan.count() : m_totalFrames);
  }
  if (m_lastFrameStatus == 0) askCancel();
}
