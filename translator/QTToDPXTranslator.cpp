#include "translator/QTToDPXTranslator.h"

#include <cstring>

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/system_log.h"
#include "platform/foundation/url.h"
#include "translator/frame_payload.h"

QTToDPXTranslator::QTToDPXTranslator() = default;
QTToDPXTranslator::~QTToDPXTranslator() = default;

bool QTToDPXTranslator::movieOpened() const { return m_myMovie && m_myMovie->movie() != nullptr; }

bool QTToDPXTranslator::isRuntimeBigEndian() {
  const std::uint32_t probe = 0xAABBCCDD;
  unsigned char first = 0;
  std::memcpy(&first, &probe, 1);
  return first == 0xAA;
}

void QTToDPXTranslator::translateQtToDpx(const std::optional<std::string>& moviePath,
                                         const std::optional<std::string>& targetDir, const std::string& extension,
                                         bool withFolders, CancelQuery* updates) {
  m_sourceFilePath = moviePath.value_or(std::string());
  m_targetExtension = extension;
  m_bSubFolders = withFolders;
  m_progressCallback = updates;
  m_targetDir = targetDir ? *targetDir : ns::StringByDeletingLastPathComponent(m_sourceFilePath);
  // A path without a folder part means the current folder; joined with "/" as it stands, an empty
  // folder would put every file at the root of the file system.
  if (m_targetDir.empty()) m_targetDir = ".";
  if (!moviePath) return;

  if (const auto url = ns::NSURL::fileURLWithPath(m_sourceFilePath)) {
    auto movie = std::make_unique<MyMovie>();
    if (movie->initWithURL(*url, true) != nullptr) m_myMovie = std::move(movie);
  } else {
    ns::NSLog("Bad file name?!");
  }

  // The movie's temporaries live in this call's scope and are gone when it returns.
  m_threadReturnErr = saveMovie();
}

std::int16_t QTToDPXTranslator::saveMovie() {
  m_totalFrames = m_myMovie ? m_myMovie->frameCount() : 0;
  m_fileAttr = nullptr;
  initDpxHeader();
  // One header describes every file of the sequence: samples of another codec or size would get a
  // header that is not theirs.
  if (const auto mismatch = translator::DescriptionMismatch(m_myMovie ? m_myMovie->videoMedia() : nullptr)) {
    ns::NSLog(ns::StringWithFormat("Error: %s; the frames of one DPX sequence share one header, so the movie is "
                                   "not converted!\n",
                                   mismatch->c_str()));
    return 0;
  }

  m_targetDirFolder = m_targetDir;
  if (m_bSubFolders) {
    m_targetDirFolder = m_targetDir + "/" +
                        ns::StringByDeletingPathExtension(ns::LastPathComponent(m_sourceFilePath)) + "_";
    auto& files = ns::NSFileManager::defaultManager();
    bool isDirectory = false;
    // Only a folder counts: a plain file of that name makes the creation below fail.
    if (!(files.fileExistsAtPath(m_targetDirFolder, &isDirectory) && isDirectory) &&
        !files.createDirectoryAtPath(m_targetDirFolder, m_fileAttr)) {
      ns::NSLog("Error: could not create folder!\n");
      return -20;
    }
  }

  for (std::int32_t i = 0; i < m_totalFrames; ++i) {
    m_currentFrame = i;
    // Each frame's temporaries are scoped to saveFrame and gone before the next frame.
    const std::int16_t status = saveFrame(i);
    if (status != 0) return status;
    if (m_progressCallback && m_progressCallback->isCanceled()) return 0;
  }
  return 0;
}
