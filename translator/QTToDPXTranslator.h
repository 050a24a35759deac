// QTToDPXTranslator: turns one movie file into a numbered sequence of DPX files, one per video frame.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mov2dpx/dpx/DPXHeader.h"
#include "mov2dpx/movie/MyMovie.h"
#include "mov2dpx/translator/DpxProgressCallback.h"

namespace ns {
struct FileAttributes;  // from platform/foundation/file_manager.h, which is not installed; only pointed to here
}

class QTToDPXTranslator {
 public:
  QTToDPXTranslator();  // init: status 0, offset 0, subfolders off, an empty path list, no movie
  ~QTToDPXTranslator();  // dealloc: the path list and the movie go with it
  QTToDPXTranslator(const QTToDPXTranslator&) = delete;
  QTToDPXTranslator& operator=(const QTToDPXTranslator&) = delete;

  // The translation: path and directory may be absent; the status is left in error().
  void translateQtToDpx(const std::optional<std::string>& moviePath, const std::optional<std::string>& targetDir,
                        const std::string& extension, bool withFolders, CancelQuery* updates);

  const std::vector<std::string>& filePathsArray() const { return m_targetFiles; }
  std::int32_t totalFrames() const { return m_totalFrames; }
  std::int32_t framesCompleted() const { return m_currentFrame; }
  std::int16_t error() const { return m_threadReturnErr; }
  // Whether the movie could be opened at all (a movie source with a platform movie).
  bool movieOpened() const;

  static bool isRuntimeBigEndian();

  std::int16_t saveMovie();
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
};
