// QTToDPXAction: the workflow step that turns movies into DPX sequences. It takes a path or a list of
// paths (movies or folders of movies), converts the movies one after the other with one translator
// each, shows its progress through the host's view and parameters, and returns the DPX paths written.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mov2dpx/action/path_source.h"
#include "mov2dpx/pipeline/file_sink.h"
#include "mov2dpx/platform/workflow/bundle_action.h"
#include "mov2dpx/translator/DpxProgressCallback.h"
#include "mov2dpx/translator/translation_options.h"
#include "mov2dpx/translator/written_file_listener.h"

class QTToDPXTranslator;

class QTToDPXAction : public am::AMBundleAction, public DpxProgressCallback {
 public:
  // The action's setting: each movie's DPX files go into a new subfolder of their own.
  static constexpr const char* kNewFoldersKey = "newFolders";
  // Our own addition for hosts that choose where the DPX files go (a string). Absent: beside the movie.
  static constexpr const char* kTargetDirectoryKey = "targetDirectory";
  // Our own additions on folders (booleans; absent: NO): a folder stands for the movies in it,
  // picked by their first bytes, instead of for every entry; and for those of its subfolders too.
  static constexpr const char* kFolderMoviesOnlyKey = "folderMoviesOnly";
  static constexpr const char* kRecursiveKey = "recursiveFolders";
  // Display values written for the host's view.
  static constexpr const char* kCurrFileProgressKey = "currFileProgress";
  static constexpr const char* kProgressVisibleKey = "progressVisible";
  static constexpr int kFileNameTag = 101;
  static constexpr int kFileCountTag = 102;

  // What became of one path of the work list, so that a host can tell honestly whether everything
  // converted, without reading the log.
  struct MovieOutcome {
    std::string path;
    bool opened = false;             // the movie could be opened at all
    bool hasVideo = false;           // it has a video track
    std::int16_t status = 0;         // the translator's status (0, or why it failed)
    std::string reason;              // why it failed, with the system's reason where there is one
    std::int32_t totalFrames = 0;    // the movie's frame count
    std::int64_t framesAsked = 0;    // the frames the run asked for (all of them, or a range)
    std::int32_t framesPlanned = 0;  // of those, the frames the movie has
    std::int32_t filesWritten = 0;   // DPX files written (or kept) and listed for it
    std::int32_t filesKept = 0;      // of them, files already there and kept as they were (resume)
    bool dryRun = false;             // nothing was to be written; the planned paths were listed
    bool canceled = false;           // the cancel flag was up when the movie ended
    // No failure, and a file for every frame asked for; a movie without frames converted nothing.
    bool complete() const {
      return opened && hasVideo && status == 0 && totalFrames > 0 && framesPlanned == framesAsked &&
             (dryRun || filesWritten == framesPlanned);
    }
  };

  QTToDPXAction();
  ~QTToDPXAction() override;

  // runWithInput:fromAction:error: — input is a path string or a list of them; the result is the list
  // of DPX paths written (each movie's WAV files after its frames), or nil for an empty input.
  // errorInfo is never written.
  am::Value runWithInput(const am::Value& input, am::AMBundleAction* fromAction, am::Value* errorInfo) override;
  // The same run over paths that arrive one at a time; folders among them are expanded as they
  // arrive. The total shown counts the paths known so far.
  am::Value runWithSource(PathSource& source);
  // Sets the cancel flag; safe from any thread.
  void stop() override;
  bool isCanceled() override;

  // The progress display.
  void updateFileName(const std::string& name) override;
  void updateFileCount(std::int32_t n, std::int32_t total) override;
  void updateDpxCount(std::int32_t done, std::int32_t total) override;
  void showProgressBar(bool show);

  // One entry per path of the last run's work list that was started, in work-list order; only the
  // last one when the run keeps no more (setKeepsEveryMovie).
  const std::vector<MovieOutcome>& movieOutcomes() const { return m_outcomes; }
  // The movies of the last run that ended, and those of them that were not complete.
  std::int64_t moviesEnded() const { return m_moviesEnded; }
  std::int64_t incompleteMovies() const { return m_incompleteMovies; }
  // With false, a run keeps of its movies only the last outcome and returns no list of the files
  // written (the listener and the sinks are told of them all the same): a run over an endless list
  // of paths holds no memory per movie.
  void setKeepsEveryMovie(bool keep) { m_keepsEveryMovie = keep; }
  // Told of each movie's outcome as soon as the movie has ended (its last file told), in work-list
  // order, on the thread that runs the action: a host may keep what it needs of every movie while
  // the action keeps none.
  void setMovieEndListener(std::function<void(const MovieOutcome&)> listener) {
    m_movieEndListener = std::move(listener);
  }
  // The folders of the last run that could not be listed (with movies picked from folders).
  const std::vector<std::string>& unlistedFolders() const { return m_unlistedFolders; }

  // For every translator of later runs: which frames under which names, and dry runs.
  void setTranslationOptions(const TranslationOptions& options) { m_translationOptions = options; }
  // Told of every DPX file as soon as it is whole, across the movies of a run, in order.
  void setWrittenFileListener(WrittenFileListener* listener) { m_fileListener = listener; }
  // Given to every translator of later runs (QTToDPXTranslator::addFileSink).
  void addFileSink(pipeline::FileSink* sink) { m_fileSinks.push_back(sink); }

 private:
  am::NSTextField* m_fileCount = nullptr;
  am::NSTextField* m_fileName = nullptr;
  am::ParameterDictionary* m_parameters = nullptr;
  // The translators of the movies under way: the one being started and, with several writers,
  // those whose last files are still being written (QTToDPXTranslator::setPipeline).
  std::deque<std::unique_ptr<QTToDPXTranslator>> m_translators;
  std::atomic<bool> m_done{false};
  std::vector<MovieOutcome> m_outcomes;
  std::int64_t m_moviesEnded = 0;
  std::int64_t m_incompleteMovies = 0;
  bool m_keepsEveryMovie = true;
  std::function<void(const MovieOutcome&)> m_movieEndListener;
  std::vector<std::string> m_unlistedFolders;
  TranslationOptions m_translationOptions;
  WrittenFileListener* m_fileListener = nullptr;
  std::vector<pipeline::FileSink*> m_fileSinks;

  // A run starts with no outcomes, the parameters and the view's fields as they are now.
  void beginRun();
  am::Value runWork(PathSource& source, bool expandFolders);
  // What became of the oldest movie under way, once its last file has been told.
  void endMovie(const std::string& path, am::List* result);
};
