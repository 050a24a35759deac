// initDpxHeader: the movie's DPX header template, built once per movie before its first frame.
#include <cstring>

#include "dpx/header_template.h"
#include "platform/foundation/system_log.h"
#include "translator/QTToDPXTranslator.h"

void QTToDPXTranslator::initDpxHeader() {
  DPXHeader& h = m_dpxHeader;
  std::memset(&h, 0, sizeof h);
  ns::NSLog(ns::StringWithFormat("Total DPX Header size = %d bytes\n", static_cast<int>(sizeof h)));
  ns::NSLog(ns::StringWithFormat("  FileInfo size   = %d bytes\n", static_cast<int>(sizeof h.fileInfo)));
  dpx::SetFileInfoTemplate(h.fileInfo);

  ns::NSLog(ns::StringWithFormat("  ImageInfo size  = %d bytes\n", static_cast<int>(sizeof h.imageInfo)));
  const ns::NSSize size = m_myMovie ? m_myMovie->frameSize() : ns::NSSize{};
  const DPX_U32 width = dpx::FrameDimensionToU32(size.width);
  const DPX_U32 height = dpx::FrameDimensionToU32(size.height);
  dpx::SetImageInfoTemplate(h.imageInfo, width, height);

  ns::NSLog(ns::StringWithFormat("  SourceInfo size = %d bytes\n", static_cast<int>(sizeof h.sourceInfo)));
  dpx::SetSourceInfoTemplate(h.sourceInfo, width, height);

  ns::NSLog(ns::StringWithFormat("  FilmInfo size   = %d bytes\n", static_cast<int>(sizeof h.filmInfo)));
  dpx::SetFilmInfoTemplate(h.filmInfo);

  ns::NSLog(ns::StringWithFormat("  VideoInfo size  = %d bytes\n", static_cast<int>(sizeof h.videoInfo)));
  dpx::SetVideoInfoTemplate(h.videoInfo);
}
