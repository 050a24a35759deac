// QTToDPXTranslator: turns one movie file into a numbered sequence of DPX files, one per video frame.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mov2dpx/dpx/DPXHeader.h"
#include "mov2dpx/movie/MyMovie.h"
#include "mov2dpx/pipeline/file_sink.h"
#include "mov2dpx/pipeline/frame_file.h"
#include "mov2dpx/pipeline/ordered_pool.h"
#include "mov2dpx/translator/DpxProgressCallback.h"
#include "mov2dpx/translator/frame_plan.h"
#include "mov2dpx/translator/output_claims.h"
#include "mov2dpx/translator/translation_options.h"
#include "mov2dpx/translator/written_file_listener.h"

namespace ns {
struct FileAttributes;  // from platform/foundation/file_manager.h, which is not installed; only pointed to here
}
namespace translator {
class ChecksumManifest;  // translator/checksum_manifest.h, not installed; held here, made in the translation
class FrameCheckBuffers;  // translator/frame_check.h, not installed: the workers' buffers of a resumed run
struct SoundPlan;        // translator/sound_files.h, not installed
}

class QTToDPXTranslator {
 public:
  // The status of a movie that is to be decoded but cannot be (no decoder for its codec, a
  // description the decoder cannot take): a bad argument, and no file is written.
  static constexpr std::int16_t kStatusCannotDecode = -50;
  // The status of a movie refused under TranslationOptions::strict: a bad argument.
  static constexpr std::int16_t kStatusNotAnImage = -50;

  QTToDPXTranslator();   // init: status 0, offset 0, subfolders off, an empty path list, no movie
  ~QTToDPXTranslator();  // dealloc: the path list and the movie go with it
  QTToDPXTranslator(const QTToDPXTranslator&) = delete;
  QTToDPXTranslator& operator=(const QTToDPXTranslator&) = delete;

  // Set before the translation; the defaults convert every frame with the usual names, tell no one
  // of each file and claim no names.
  void setOptions(const TranslationOptions& options) { m_options = options; }
  void setWrittenFileListener(WrittenFileListener* listener) { m_fileListener = listener; }
  // The run's register of names taken: a movie whose files would replace another movie's of the
  // same run fails (status dupFNErr) and writes nothing.
  void setOutputClaims(translator::OutputClaims* claims) { m_claims = claims; }
  // Told of every file of the movie once it is whole, in frame order, after the listener; each sink
  // may have its files' bytes fed to an observer of its own as they are written. The caller keeps
  // the sinks alive.
  void addFileSink(pipeline::FileSink* sink) { m_sinks.push_back(sink); }
  // The writers of a whole run, shared with other translators: the frames go to its workers, and
  // the translation returns once every frame is handed over, so that the next movie can start
  // while this one's last files are written. Whatever a frame tells (its path in the list, the
  // listener, the sinks, progress, the cancel question, a failure in error()) comes as the pool
  // releases it, so the translator must live until finished(). Without one, the translation makes
  // its own pool of TranslationOptions::workers and returns when every file is told.
  void setPipeline(pipeline::OrderedPool* shared) { m_sharedPool = shared; }
  // Every frame handed over has been told; always so once a translation without a shared pool returns.
  bool finished() const { return m_pendingFrames == 0; }

  // The translation: path and directory may be absent; the status is left in error().
  void translateQtToDpx(const std::optional<std::string>& moviePath, const std::optional<std::string>& targetDir,
                        const std::string& extension, bool withFolders, CancelQuery* updates);

  // The files written, in order; empty when TranslationOptions::keepFilePaths is false.
  const std::vector<std::string>& filePathsArray() const { return m_targetFiles; }
  // How many files were told (written or kept), whether their paths are kept or not.
  std::int32_t filesTold() const { return m_filesTold; }
  // The WAV files of the movie's sound (TranslationOptions::audio) written so far, in order.
  const std::vector<std::string>& soundFilePaths() const { return m_soundFiles; }
  std::int32_t totalFrames() const { return m_totalFrames; }
  std::int32_t framesCompleted() const { return m_currentFrame; }
  // Of the files told, those already there and kept as they were (a resumed run).
  std::int32_t filesKept() const { return m_filesKept; }
  std::int16_t error() const { return m_threadReturnErr; }
  // Whether the movie could be opened at all (a movie source with a platform movie).
  bool movieOpened() const;
  // Whether the opened movie has a video track to convert.
  bool movieHasVideoTrack() const;
  // Why the translation failed, with the path and the system's reason where there is one
  // ("could not create /out/a_00006.dpx for frame 6: No space left on device"); empty when it did not.
  const std::string& failureReason() const { return m_failureReason; }
  // The frames and names of the last translation.
  const translator::FramePlan& framePlan() const { return m_plan; }

  static bool isRuntimeBigEndian();

  std::int16_t saveMovie();
  // The frame at a position of the plan's sequence (with the default plan: frame index k). With a
  // shared pool it returns once the frame is handed over, with the status of the frames told so far.
  std::int16_t saveFrame(std::int32_t frame);
  void initDpxHeader();

  const DPXHeader& dpxHeader() const { return m_dpxHeader; }
  const std::string& targetDirFolder() const { return m_targetDirFolder; }

 private:
  std::int16_t m_threadReturnErr = 0;
  std::string m_sourceFilePath;
  std::string m_targetDir;
  std::string m_targetDirFolder;
  std::string m_targetExtension;
  std::vector<std::string> m_targetFiles;
  CancelQuery* m_progressCallback = nullptr;
  std::int32_t m_totalFrames = 0;
  std::int32_t m_currentFrame = 0;
  const ns::FileAttributes* m_fileAttr = nullptr;
  std::unique_ptr<MyMovie> m_myMovie;
  std::int32_t m_frameCountOffset = 0;
  DPXHeader m_dpxHeader{};
  bool m_bSubFolders = false;

  // Beyond the fields above: the options, the plan made from them, who hears of each file, the
  // run's names, and why the translation failed.
  TranslationOptions m_options;
  translator::FramePlan m_plan;
  WrittenFileListener* m_fileListener = nullptr;
  translator::OutputClaims* m_claims = nullptr;
  std::string m_failureReason;

  std::int16_t fail(std::int16_t status, std::string reason);
  std::int16_t makePlan();
  // Takes the plan's names (and its sound's) in the run's claims, and checks --no-clobber.
  std::int16_t claimPlan();
  std::int16_t announcePlan();
  // The reader's part of a frame (frame_writer.cpp): its name, where its sample lies, its timecode;
  // a frame that cannot be got is skipped here.
  void writeFrame(const translator::PlannedFrame& frame);
  // Makes a file's payload on the worker before it is written (a picture decoded there); its
  // bytes must stay valid until the job's work ends. A failure, in words, skips the frame.
  using PreparePayload = std::function<std::string(pipeline::Worker& worker, pipeline::FrameFile& file)>;
  // Hands the file of a planned frame to a worker, which fills its copy of the header and writes
  // the header and the payload (the frame's sample, or its decoded picture) as one file.
  // `preparedBytes`: what a job with `prepare` holds and writes beyond the file's bytes known here
  // (the picture it decodes), which the pool's window counts.
  void writeFrameFile(const translator::PlannedFrame& frame, pipeline::FrameFile file, PreparePayload prepare = {},
                      std::uint64_t preparedBytes = 0);
  // A frame without a file keeps its place: the cancel question comes when its turn is told.
  void skipFrame(std::int32_t position);
  // What a frame's file tells once it and every frame before it are done (on this thread).
  void frameFileDone(const translator::PlannedFrame& frame, const pipeline::FrameFile& file,
                     const pipeline::FrameFileResult& result, bool kept,
                     const std::vector<std::unique_ptr<pipeline::WriteObserver>>& observers);
  void askCancel();
  // The sinks hear of the sequence before its first file and after its last.
  void beginSequence();
  void endSequence();
  void tellManifestEnd();
  pipeline::OrderedPool& pool();
  // The frame loop of a movie whose frames are decoded (decoded_frames.cpp).
  // The creation time every file gets when the options fix one; none: each file's time of writing.
  std::optional<std::time_t> fixedCreationTime() const;
  std::int16_t saveDecodedFrames();
  // The same for an intra-only codec on several workers: frame k decoded, converted and written on
  // the worker that takes it, by that worker's own decoder (decoded_on_workers.cpp).
  std::int16_t saveDecodedFramesOnWorkers(const codec::StreamDescription& stream,
                                          const codec::DecoderSettings& settings);
  // The same for the frames an edit list shows, of a codec whose pictures depend on one another.
  std::int16_t saveDecodedShownFrames(codec::FrameDecoder& decoder,
                                      const std::function<std::int16_t(const std::string&)>& refuse);
  void saveDecodedFrame(const translator::PlannedFrame& frame, const codec::DecodedFrame& decoded);
  // The movie's sound (sound_output.cpp): its files planned (or the note of what is left out), a
  // movie whose sound cannot be written refused before any file; written while the frames are
  // handed over (on a thread of its own with more than one writer), told after them.
  std::int16_t planSound();
  void startSound();
  std::int16_t finishSound();
  std::unique_ptr<translator::SoundPlan> m_sound;
  std::vector<std::string> m_soundFiles;

  // Set with the template: the byte order the files' headers are written in.
  bool m_bLittleEndianHeader = false;
  bool m_bDecodeFrames = false;  // this movie's frames are decoded
  codec::RgbLayout m_decodedLayout = codec::RgbLayout::k10BitMethodA;  // of this movie's pictures

  // The frames' way through the writers: the sinks, the sequence they hear of, what the workers
  // share, and the loop's state as the files are told.
  std::vector<pipeline::FileSink*> m_sinks;
  pipeline::Sequence m_sequence;
  std::shared_ptr<const pipeline::SequenceHeader> m_sequenceHeader;
  bool m_sequenceBegun = false;
  std::int32_t m_pendingFrames = 0;  // handed over and not yet told
  std::int32_t m_filesTold = 0;
  std::int32_t m_filesKept = 0;
  // A resumed run's read buffers, one per worker of the pool, made with its first frame to keep.
  std::unique_ptr<std::vector<translator::FrameCheckBuffers>> m_keepBuffers;
  std::int16_t m_frameStatus = 0;      // the first failure of a frame's file
  std::int16_t m_lastFrameStatus = 0;  // the status of the frame told last
  bool m_stopped = false;              // a failure or a cancel: no further frame is handed over
  bool m_canceled = false;
  // The movie's checksum manifest, one of the sinks, when TranslationOptions::checksum asks for one.
  std::unique_ptr<translator::ChecksumManifest> m_manifest;
  pipeline::OrderedPool* m_sharedPool = nullptr;
  // Last, so that it goes first: its workers read the movie's files.
  std::unique_ptr<pipeline::OrderedPool> m_ownPool;
};
