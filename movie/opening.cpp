// Opening a movie and describing its first video track; the accessors and disposal.
#include <algorithm>
#include <cstring>

#include "movie/MyMovie.h"
#include "platform/foundation/system_log.h"

namespace {

constexpr qt::OSErr kNoVideoTrack = -1;

// The fixed part of a description, copied out, when the handle holds all of it.
bool ReadImageDescription(qt::Handle h, qt::ImageDescription* out) {
  // The zero-length handle made by initWithURL fails this size test, so until a description has
  // been fetched codecString gives no value rather than reading past the block.
  if (h == nullptr || qt::GetHandleSize(h) < static_cast<qt::Size>(sizeof(qt::ImageDescription))) return false;
  std::memcpy(out, h->data(), sizeof *out);
  return true;
}

}  // namespace

MyMovie::~MyMovie() {
  qt::DisposeHandle(m_hDesc);
  qt::DisposeHandle(m_hMovieData);
}

// Returns null only when the base open fails; if that succeeds but QTMovie() is null, the caller
// gets this object before the fields below are reset.
MyMovie* MyMovie::initWithURL(const ns::NSURL& url, bool byReference) {
  qt::NSMovie* opened = qt::NSMovie::initWithURL(url, byReference);
  if (opened == nullptr || QTMovie() == nullptr) {
    ns::NSLog(ns::StringWithFormat("Error: could not initialize QuickTime movie from %s\n", url.path().c_str()),
              ns::LogKind::failure);
    return opened == nullptr ? nullptr : this;
  }

  m_movie = QTMovie();
  // Reset before getMovieInfo, which may find no usable video track; the null track and media
  // pointers set here are what later methods test for.
  m_frameCount = 0;
  m_hDesc = qt::NewHandle(0);
  m_hMovieData.reset();
  m_dataSize = 0;
  m_movieCodecType = 0;
  m_frameRate = 0;
  m_depth = 0;
  m_movieTrack = nullptr;
  m_movieMedia = nullptr;
  m_tcTrack = nullptr;
  m_tcMedia = nullptr;
  m_bGotTimecode = false;
  m_firstFrameDuration = 100;
  m_avgDuration = 100;
  m_firstMovieFrameDuration = 100;
  m_avgMovieFrameDuration = 100;
  m_movieSize = ns::NSSize{720, 486};

  // Read before getMovieInfo because an MPEG track takes its size from this box; the saving
  // methods also restore it for each write.
  qt::GetMovieBox(m_movie, &m_origBoxRect);
  disableClosedCaptionTrack();
  if (getMovieInfo() != qt::noErr) ns::NSLog("Error: failed getMovieInfo()...\n", ns::LogKind::failure);
  return this;
}

// The status of getVideoInfo is dropped, so a movie without video still has its timecode track
// looked up and does not fail here.
qt::OSErr MyMovie::getMovieInfo() {
  if (QTMovie() == nullptr) return qt::paramErr;
  (void)getVideoInfo();
  return getTimecodeInfo();
}

qt::OSErr MyMovie::getVideoInfo() {
  if (m_movie == nullptr) return kNoVideoTrack;
  (void)countMovieFrames(m_movie);

  const long trackCount = qt::GetMovieTrackCount(m_movie);
  // Track indices start at 1, and the first track that is video or MPEG ends the search.
  for (long index = 1; index <= trackCount; ++index) {
    qt::Track track = qt::GetMovieIndTrack(m_movie, index);
    qt::Media media = qt::GetTrackMedia(track);
    qt::OSType mediaType = 0;
    qt::GetMediaHandlerDescription(media, &mediaType, nullptr, nullptr);

    if (mediaType == qt::VideoMediaType) {
      qt::GetMediaSampleDescription(media, 1, m_hDesc.get());
      // A description shorter than its fixed part counts as one that cannot be fetched.
      qt::ImageDescription id;
      // Leaves before the track and media are stored, and without trying later tracks, so
      // m_movieMedia keeps the null from initWithURL.
      if (!ReadImageDescription(m_hDesc.get(), &id)) return kNoVideoTrack;
      m_movieTrack = track;
      m_movieMedia = media;
      m_frameCount = static_cast<std::uint32_t>(qt::GetMediaSampleCount(media));
      const qt::HandleLock lock(m_hDesc.get());
      m_movieCodecType = id.cType;
      m_movieSize = ns::NSSize{static_cast<float>(id.width), static_cast<float>(id.height)};
      (void)GetTrackFPS();
      m_depth = id.depth;
      getImageDescriptionExtensionInfo(m_hDesc.get());
      return qt::noErr;
    }

    if (mediaType == qt::MPEGMediaType) {
      m_movieTrack = track;
      m_movieMedia = media;
      // No image description is read for this type, so the size is the box's extent: left 10,
      // right 362, top 0, bottom 240 give 352 by 240.
      m_movieSize = ns::NSSize{static_cast<float>(m_origBoxRect.right - m_origBoxRect.left),
                               static_cast<float>(m_origBoxRect.bottom - m_origBoxRect.top)};
      m_movieCodecType = qt::MPEGMediaType;
      m_depth = 24;
      (void)GetTrackFPS();
      m_frameCount = static_cast<std::uint32_t>(qt::GetMediaSampleCount(media));
      m_gamma = 0x10000;
      m_colorSpace = 0;
      m_hasColrGamaInfo = false;
      return qt::noErr;
    }
  }
  return kNoVideoTrack;
}

void MyMovie::disableClosedCaptionTrack() {
  // Index 1 among tracks of this media type reaches the first closed caption track only; a second
  // one keeps its enabled state.
  qt::Track cc = qt::GetMovieIndTrackType(m_movie, 1, qt::ClosedCaptionMediaType, qt::movieTrackMediaType);
  if (cc != nullptr) qt::SetTrackEnabled(cc, false);
}

std::int32_t MyMovie::frameCount() {
  // Asks the media again on each call, so the count follows later edits; without a media the
  // stored number stands.
  if (m_movieMedia != nullptr) m_frameCount = static_cast<std::uint32_t>(qt::GetMediaSampleCount(m_movieMedia));
  return static_cast<std::int32_t>(m_frameCount);
}

float MyMovie::aspectRatio() const { return m_movieSize.width / m_movieSize.height; }

std::optional<std::string> MyMovie::codecString() const {
  qt::ImageDescription id;
  if (!ReadImageDescription(m_hDesc.get(), &id)) return std::nullopt;
  const qt::HandleLock lock(m_hDesc.get());
  // The length byte may claim more than the 31 characters the field has room for.
  const std::size_t length = std::min<std::size_t>(id.name[0], sizeof id.name - 1);
  // Byte 0 holds the length and the text starts at byte 1, so a 5 followed by H.264 gives those
  // five characters.
  return std::string(reinterpret_cast<const char*>(id.name + 1), length);
}
