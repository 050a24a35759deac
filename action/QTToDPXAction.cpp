#include "action/QTToDPXAction.h"

#include <optional>

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/system_log.h"
#include "translator/QTToDPXTranslator.h"

namespace {

// A string becomes a list of that one string, a list stays as it is, anything else is empty.
am::List normaliseInput(const am::Value& input) {
  if (const std::string* s = input.string()) return am::List{am::Value(*s)};
  if (const am::List* l = input.list()) return *l;
  return {};
}

// Folders are replaced by their entries, one level deep, in the order the file manager lists them.
std::vector<std::string> buildWorkList(const am::List& input) {
  const ns::NSFileManager& fm = ns::NSFileManager::defaultManager();
  std::vector<std::string> work;
  for (const am::Value& element : input) {
    const std::string* path = element.string();
    if (!path) continue;
    bool isDirectory = false;
    if (fm.fileExistsAtPath(*path, &isDirectory) && isDirectory) {
      if (const auto names = fm.directoryContentsAtPath(*path)) {
        for (const std::string& name : *names) work.push_back(ns::StringByAppendingPathComponent(*path, name));
      }
    } else {
      work.push_back(*path);
    }
  }
  return work;
}

}  // namespace

QTToDPXAction::QTToDPXAction() = default;
QTToDPXAction::~QTToDPXAction() = default;

am::Value QTToDPXAction::runWithInput(const am::Value& input, am::AMBundleAction*, am::Value*) {
  m_done = false;
  m_outcomes.clear();
  m_parameters = parameters();
  am::NSView* v = view();
  m_fileName = v ? v->viewWithTag(kFileNameTag) : nullptr;
  m_fileCount = v ? v->viewWithTag(kFileCountTag) : nullptr;

  const am::List list = normaliseInput(input);
  if (list.empty()) return am::Value{};

  const std::vector<std::string> work = buildWorkList(list);

  const bool subFolders = m_parameters && m_parameters->valueForKey(kNewFoldersKey).boolValue();
  std::optional<std::string> targetDir;
  if (m_parameters) {
    const am::Value dir = m_parameters->valueForKey(kTargetDirectoryKey);
    if (const std::string* s = dir.string()) targetDir = *s;
  }

  showProgressBar(true);
  const auto total = static_cast<std::int32_t>(work.size());
  std::int32_t index = 0;
  am::List result;
  for (const std::string& path : work) {
    ++index;
    updateFileCount(index, total);
    updateFileName(path);
    m_translator = std::make_unique<QTToDPXTranslator>();
    m_translator->translateQtToDpx(path, targetDir, ".dpx", subFolders, this);
    const std::vector<std::string>& written = m_translator->filePathsArray();
    for (const std::string& p : written) result.emplace_back(p);
    m_outcomes.push_back({.path = path,
                          .opened = m_translator->movieOpened(),
                          .status = m_translator->error(),
                          .totalFrames = m_translator->totalFrames(),
                          .filesWritten = static_cast<std::int32_t>(written.size()),
                          .canceled = m_done.load()});
    m_translator.reset();
    if (m_done) break;
  }
  showProgressBar(false);
  updateFileName("(done)");
  updateDpxCount(0, 100);
  return am::Value(std::move(result));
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
