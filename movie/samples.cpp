// pixelDataForFrame: one frame's stored sample bytes, read whole into the object's sample handle.
#include "movie/MyMovie.h"
#include "platform/foundation/system_log.h"

qt::Handle MyMovie::pixelDataForFrame(std::int32_t frame, std::uint32_t* dataSize) {
  // Only one frame's bytes are held at a time. The block is emptied and refilled rather than
  // replaced: a new block of a frame's size for every frame costs a fresh mapping of zeroed pages
  // each time, a pass over the bytes that the conversion has no use for.
  if (m_hMovieData) {
    qt::SetHandleSize(m_hMovieData.get(), 0);
  } else {
    m_hMovieData = qt::NewHandle(0);
  }
  qt::OwnedHandle description = qt::NewHandle(0);
  if (dataSize != nullptr) *dataSize = 0;

  qt::Handle result = nullptr;
  // By number, not by time: a sample that lasts 0 starts where the next one does, and a lookup by
  // its time would give the next frame's bytes.
  if (getMediaTimeForFrame(frame) < 0) {
    ns::NSLog(ns::StringWithFormat("pixelDataForFrame:%d - frame is past the end of the Media!?\n", frame),
              ns::LogKind::failure);
  } else {
    long size = 0;
    qt::TimeValue sampleTime = 0;
    qt::TimeValue sampleDuration = 0;
    long descriptionIndex = 0;
    short flags = 0;
    const qt::OSErr err =
        qt::GetMediaSampleByNumber(m_movieMedia, static_cast<long>(frame) + 1, m_hMovieData.get(), 0, &size,
                                   &sampleTime, &sampleDuration, description.get(), &descriptionIndex, &flags);
    if (err == qt::noErr) {
      m_dataSize = static_cast<std::uint32_t>(size);
      if (dataSize != nullptr) *dataSize = m_dataSize;
      result = m_hMovieData.get();
    } else {
      ns::NSLog(ns::StringWithFormat("pixelDataForFrame:%d - GetMediaSample() returned error %d!\n", frame, err),
                ns::LogKind::failure);
    }
  }
  return result;
}
