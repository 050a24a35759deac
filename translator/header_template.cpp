// initDpxHeader: the movie's DPX header template, built once per movie before its first frame.
#include "platform/foundation/system_log.h"
#include "translator/QTToDPXTranslator.h"
#include "translator/decoded_form.h"
#include "translator/header_text.h"
#include "translator/movie_header.h"

// Has to run before beginSequence, which copies m_dpxHeader into the header shared by the frame
// files and compares m_bLittleEndianHeader with the host's order to decide whether those copies
// are flipped.
void QTToDPXTranslator::initDpxHeader() {
  // A plain header wins over decoding, so the kind alone does not tell that pictures are decoded;
  // the steps below test m_bDecodeFrames as well.
  const HeaderKind kind = m_options.plainHeader ? HeaderKind::plain
                          : m_bDecodeFrames     ? HeaderKind::decodedRgb
                                                : HeaderKind::truthful;
  const MovieHeader built =
      BuildMovieHeader(m_myMovie.get(), m_sourceFilePath, kind, DecodedPicturesOf(m_decodedLayout));
  m_dpxHeader = built.header;
  // The header follows the byte order of the bytes after it: the sample data's, or big-endian for
  // decoded pictures.
  m_bLittleEndianHeader = built.littleEndian && !m_bDecodeFrames;
  // The plain kind was built without regard to decoding, so the element's form is set here from
  // the decoded layout.
  if (m_bDecodeFrames && kind == HeaderKind::plain) SetPlainElementForm(m_dpxHeader, m_decodedLayout);
  if (m_bDecodeFrames && kind == HeaderKind::decodedRgb) {
    RecordMatrixChoice(m_dpxHeader, m_options.decode.matrix);
  }
  // Comes after the header is built, so that text the caller gave replaces what the builder put in
  // those fields.
  translator::WriteHeaderText(
      m_dpxHeader, translator::HeaderReelOf(m_myMovie.get(), m_options.plan.reel, m_options.plainHeader),
      m_options.headerText);

  const DPXHeader& h = m_dpxHeader;
  ns::NSLog(ns::StringWithFormat("Total DPX Header size = %d bytes\n", static_cast<int>(sizeof h)));
  ns::NSLog(ns::StringWithFormat("  FileInfo size   = %d bytes\n", static_cast<int>(sizeof h.fileInfo)));
  ns::NSLog(ns::StringWithFormat("  ImageInfo size  = %d bytes\n", static_cast<int>(sizeof h.imageInfo)));
  ns::NSLog(ns::StringWithFormat("  SourceInfo size = %d bytes\n", static_cast<int>(sizeof h.sourceInfo)));
  ns::NSLog(ns::StringWithFormat("  FilmInfo size   = %d bytes\n", static_cast<int>(sizeof h.filmInfo)));
  ns::NSLog(ns::StringWithFormat("  VideoInfo size  = %d bytes\n", static_cast<int>(sizeof h.videoInfo)));
}
