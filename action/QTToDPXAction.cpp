#include "action/QTToDPXAction.h"

#include <deque>
#include <optional>

#include "action/work_list.h"
#include "pipeline/ordered_pool.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/system_log.h"
#include "translator/QTToDPXTranslator.h"
#include "translator/output_claims.h"

namespace {

// A string becomes a list of that one string, a list stays as it is, anything else is empty.
am::List normaliseInput(const am::Value& input) {
  if (const std::string* s = input.string()) return am::List{am::Value(*s)};
  if (const am::List* l = input.list()) return *l;
  return {};
}

// Which entries of a folder among the paths become work, as the parameters say.
action::FolderExpansion expansionOf(am::ParameterDictionary* parameters) {
  return {.moviesOnly = parameters && parameters->valueForKey(QTToDPXAction::kFolderMoviesOnlyKey).boolValue(),
          .recursive = parameters && parameters->valueForKey(QTToDPXAction::kRecursiveKey).boolValue()};
}

// Each folder that could not be listed (or holds movies only in subfolders not asked for), logged
// and noted: the run fails.
void noteUnlisted(const std::vector<action::UnlistedFolder>& unlisted, std::vector<std::string>* unlistedFolders) {
  for (const action::UnlistedFolder& u : unlisted) {
    if (u.listed) {
      ns::NSLog(ns::StringWithFormat("Error: no movies in %s (%s)\n", u.path.c_str(), u.reason.c_str()),
                ns::LogKind::failure);
    } else {
      ns::NSLog(ns::StringWithFormat("Error: could not list folder %s: %s\n", u.path.c_str(), u.reason.c_str()),
                ns::LogKind::failure);
    }
    unlistedFolders->push_back(u.path);
  }
}

// A work list known in full before the run starts.
class ListSource : public PathSource {
 public:
  explicit ListSource(std::vector<std::string> paths) : paths_(std::move(paths)) {}
  std::optional<std::string> nextPath() override {
    if (next_ >= paths_.size()) return std::nullopt;
    return paths_[next_++];
  }
  std::int32_t pathsWaiting() override { return static_cast<std::int32_t>(paths_.size() - next_); }

 private:
  std::vector<std::string> paths_;
  std::size_t next_ = 0;
};

}  // namespace

QTToDPXAction::QTToDPXAction() = default;
QTToDPXAction::~QTToDPXAction() = default;

void QTToDPXAction::beginRun() {
  m_done = false;
  m_outcomes.clear();
  m_moviesEnded = 0;
  m_incompleteMovies = 0;
  m_unlistedFolders.clear();
  m_parameters = parameters();
  am::NSView* v = view();
  m_fileName = v ? v->viewWithTag(kFileNameTag) : nullptr;
  m_fileCount = v ? v->viewWithTag(kFileCountTag) : nullptr;
}

am::Value QTToDPXAction::runWithInput(const am::Value& input, am::AMBundleAction*, am::Value*) {
  beginRun();
  const am::List list = normaliseInput(input);
  if (list.empty()) return am::Value{};

  // Folders are replaced by their entries before the run starts, in the order the file manager
  // lists them; non-strings are skipped.
  const action::FolderExpansion expansion = expansionOf(m_parameters);
  std::vector<std::string> work;
  std::vector<action::UnlistedFolder> unlisted;
  for (const am::Value& element : list) {
    if (const std::string* path = element.string()) action::AppendWork(*path, expansion, &work, &unlisted);
  }
  noteUnlisted(unlisted, &m_unlistedFolders);
  ListSource source(std::move(work));
  return runWork(source, false);
}

am::Value QTToDPXAction::runWithSource(PathSource& source) {
  beginRun();
  return runWork(source, true);
}

am::Value QTToDPXAction::runWork(PathSource& source, bool expandFolders) {
  m_translators.clear();  // none is left by a run that ended normally
  const bool subFolders = m_parameters && m_parameters->valueForKey(kNewFoldersKey).boolValue();
  std::optional<std::string> targetDir;
  const action::FolderExpansion expansion = expansionOf(m_parameters);
  if (m_parameters) {
    const am::Value dir = m_parameters->valueForKey(kTargetDirectoryKey);
    if (const std::string* s = dir.string()) targetDir = *s;
  }

  showProgressBar(true);
  // The names the run's movies have taken: no movie replaces another one's files. Each movie claims
  // its names before its first frame is handed over, in work-list order, so that with several
  // writers it is still the later movie that fails.
  translator::OutputClaims claims;
  std::deque<std::string> queued;
  std::int32_t index = 0;
  am::List result;
  // The run's writers, shared by its movies: the next movie opens and starts writing while the last
  // files of the one before are written. Everything a movie shows (its "File %d of %d", its
  // progress, its paths, its outcome) still comes in work-list order, as its files are told. It
  // goes before the translators it serves, whose movies its workers read.
  // A wide window for small frames; each frame's job says its size, which keeps large ones to
  // twice the workers.
  pipeline::OrderedPool writers(m_translationOptions.workers, pipeline::kLightJobsWindow);
  auto tellEverythingWritten = [&] { writers.drain(); };
  for (;;) {
    if (queued.empty()) {
      // Before waiting for a path that has not arrived, and before a folder is listed (it may be
      // where the files under way go), every file written so far is told.
      if (source.pathsWaiting() == 0) tellEverythingWritten();
      const std::optional<std::string> next = source.nextPath();
      if (!next) break;
      if (!expandFolders) {
        queued.push_back(*next);
        continue;
      }
      bool isFolder = false;
      if (ns::NSFileManager::defaultManager().fileExistsAtPath(*next, &isFolder) && isFolder) tellEverythingWritten();
      std::vector<std::string> work;
      std::vector<action::UnlistedFolder> unlisted;
      action::AppendWork(*next, expansion, &work, &unlisted);
      noteUnlisted(unlisted, &m_unlistedFolders);
      queued.insert(queued.end(), work.begin(), work.end());
      continue;
    }
    const std::string path = std::move(queued.front());
    queued.pop_front();
    ++index;
    const std::int32_t total = index + static_cast<std::int32_t>(queued.size()) + source.pathsWaiting();
    writers.submit({}, [this, index, total, path] {
      updateFileCount(index, total);
      updateFileName(path);
    });
    // Movies without frames hand over nothing that would wait: at most a window of them stay open.
    if (m_translators.size() >= writers.window()) tellEverythingWritten();
    QTToDPXTranslator& translator = *m_translators.emplace_back(std::make_unique<QTToDPXTranslator>());
    translator.setOptions(m_translationOptions);
    translator.setWrittenFileListener(m_fileListener);
    for (pipeline::FileSink* sink : m_fileSinks) translator.addFileSink(sink);
    translator.setOutputClaims(&claims);
    translator.setPipeline(&writers);
    translator.translateQtToDpx(path, targetDir, ".dpx", subFolders, this);
    writers.submit({}, [this, path, &result] { endMovie(path, &result); });
    if (m_done) break;
  }
  tellEverythingWritten();
  showProgressBar(false);
  updateFileName("(done)");
  updateDpxCount(0, 100);
  return am::Value(std::move(result));
}

void QTToDPXAction::endMovie(const std::string& path, am::List* result) {
  const std::unique_ptr<QTToDPXTranslator> translator = std::move(m_translators.front());
  m_translators.pop_front();
  const std::vector<std::string>& written = translator->filePathsArray();
  if (m_keepsEveryMovie) {
    for (const std::string& p : written) result->emplace_back(p);
    for (const std::string& p : translator->soundFilePaths()) result->emplace_back(p);
  } else {
    m_outcomes.clear();
  }
  const translator::FramePlan& plan = translator->framePlan();
  const bool hasVideo = translator->movieHasVideoTrack();
  std::string reason = translator->failureReason();
  if (reason.empty() && translator->movieOpened() && !hasVideo) reason = "the movie has no video track";
  m_outcomes.push_back({.path = path,
                        .opened = translator->movieOpened(),
                        .hasVideo = hasVideo,
                        .status = translator->error(),
                        .reason = std::move(reason),
                        .totalFrames = translator->totalFrames(),
                        .framesAsked = plan.asked(),
                        .framesPlanned = plan.count(),
                        .filesWritten = translator->filesTold(),
                        .filesKept = translator->filesKept(),
                        .dryRun = m_translationOptions.dryRun,
                        .canceled = m_done.load()});
  ++m_moviesEnded;
  if (!m_outcomes.back().complete()) ++m_incompleteMovies;
  if (m_movieEndListener) m_movieEndListener(m_outcomes.back());
}

void QTToDPXAction::stop() { m_done = true; }

bool QTToDPXAction::isCanceled() { return m_done; }

void QTToDPXAction::updateFileName(const std::string& name) {
  if (m_fileName) m_fileName->setStringValue(name);
}

void QTToDPXAction::updateFileCount(std::int32_t n, std::int32_t total) {
  if (m_fileCount) m_fileCount->setStringValue(ns::StringWithFormat("File %d of %d", n, total));
}

void QTToDPXAction::updateDpxCount(std::int32_t done, std::int32_t total) {
  if (m_parameters) {
    m_parameters->setValue(am::Value(static_cast<double>(done) * 100.0 / static_cast<double>(total)),
                           kCurrFileProgressKey);
  }
}

void QTToDPXAction::showProgressBar(bool show) {
  if (m_parameters) m_parameters->setValue(am::Value(show), kProgressVisibleKey);
}
