// saveFrame: writes the DPX file of one video frame (header template completed, then the frame's
// stored sample bytes, unchanged). Decoded frames (decoded_frames.cpp) are written the same way.
#include <cerrno>
#include <ctime>
#include <span>

#include "dpx/header_template.h"
#include "dpx/text_field.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/file_check.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/system_log.h"
#include "translator/QTToDPXTranslator.h"
#include "translator/frame_file.h"
#include "translator/frame_payload.h"

std::int16_t QTToDPXTranslator::saveFrame(std::int32_t frame) { return writeFrame(m_plan.at(frame)); }

std::int16_t QTToDPXTranslator::writeFrame(const translator::PlannedFrame& planned) {
  const std::int32_t frame = planned.position;
  const std::string outputPath = m_plan.pathForNumber(planned.number + m_frameCountOffset);
  ns::NSLog(ns::StringWithFormat("Frame %d: %s\n", frame, outputPath.c_str()));

  // A large sample is never read whole: its bytes go from the movie's file into the DPX file, so
  // memory stays bounded whatever the frame size. Others are read into the movie's sample block.
  qt::MediaSampleLocation large;
  const bool streamed = m_myMovie && m_myMovie->sampleLocationForFrame(planned.frame, &large) &&
                        large.size > translator::kStreamedSampleBytes;
  std::uint64_t dataSize = large.size;
  qt::Handle sample = nullptr;
  if (!streamed) {
    std::uint32_t fetched = 0;
    sample = m_myMovie ? m_myMovie->pixelDataForFrame(planned.frame, &fetched) : nullptr;
    dataSize = fetched;
    // A count beyond the block would read past it; such a frame has no usable bytes either.
    if (sample == nullptr || sample->data() == nullptr || fetched == 0 ||
        fetched > static_cast<std::uint64_t>(qt::GetHandleSize(sample))) {
      ns::NSLog(ns::StringWithFormat("Error: could not get frame data for frame %d!\n", frame), ns::LogKind::failure);
      return 0;
    }
  }
  // A sample shorter than its codec's frame, or too large for a DPX file, cannot be the image the
  // header describes: such a frame cannot be got either.
  const ns::NSSize size = m_myMovie->frameSize();
  if (const auto problem = translator::FrameProblem(m_myMovie->codecType(), dpx::FrameDimensionToU32(size.width),
                                                    dpx::FrameDimensionToU32(size.height), dataSize)) {
    ns::NSLog(ns::StringWithFormat("Error: frame %d: %s!\n", frame, problem->c_str()), ns::LogKind::failure);
    ns::NSLog(ns::StringWithFormat("Error: could not get frame data for frame %d!\n", frame), ns::LogKind::failure);
    return 0;
  }
  if (streamed) return writeFrameFile(planned, outputPath, translator::FrameBytes(large));
  // The sample block stays in place while it is written.
  const qt::HandleLock lock(sample);
  return writeFrameFile(planned, outputPath,
                        std::span<const std::uint8_t>(sample->data(), static_cast<std::size_t>(dataSize)));
}

std::int16_t QTToDPXTranslator::writeFrameFile(const translator::PlannedFrame& planned, const std::string& outputPath,
                                               const translator::FrameBytes& payload) {
  const std::int32_t frame = planned.position;
  DPXFileInfoHeader& fileInfo = m_dpxHeader.fileInfo;
  // Payloads past what a DPX header can give as its size were refused before they came here.
  fileInfo.fileSize = static_cast<DPX_U32>(payload.size() + kDPXHeaderSize);
  dpx::CopyDPXText(fileInfo.filename, ns::LastPathComponent(outputPath));
  dpx::CopyDPXText(fileInfo.creationDateTime, ns::LocalDateTimeWithZone(std::time(nullptr), ns::kDPXCalendarFormat));
  // A frame of the edit list's showing has the timecode of where it is shown.
  m_dpxHeader.videoInfo.timeCode = planned.movieTime >= 0 ? m_myMovie->dpxTimecodeAtMovieTime(planned.movieTime)
                                                          : m_myMovie->dpxTimecodeForFrame(planned.frame);

  // Only the copy that goes into the file is converted; the template stays in host order.
  DPXHeader header = m_dpxHeader;
  if (isRuntimeBigEndian() == m_bLittleEndianHeader) FlipDPXHeaderEndianness(&header);

  // Written whole or not at all (a temporary file beside it, renamed), without a sync: a killed
  // conversion or a full disk never leaves a truncated file under the frame's name; after a power
  // loss, a frame written shortly before may be missing or incomplete.
  const bool created = translator::WriteFrameFile(
      outputPath, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&header), sizeof header),
      payload, m_fileAttr);
  const int createErrno = errno;

  std::int16_t status = 0;
  if (created) {
    m_targetFiles.push_back(outputPath);
    if (m_fileListener) m_fileListener->fileIsWhole(outputPath);
  } else {
    ns::NSLog(ns::StringWithFormat("Error: could not create file for frame %d!\n", frame), ns::LogKind::failure);
    status = fail(-20, ns::StringWithFormat("could not create %s for frame %d: ", outputPath.c_str(), frame) +
                           ns::SystemErrorText(createErrno));
  }

  ++m_currentFrame;
  if (auto* progress = dynamic_cast<DpxProgressCallback*>(m_progressCallback)) {
    // Counted within the plan: a range of frames runs from 1 of its own count to all of it.
    progress->updateDpxCount(m_currentFrame - m_plan.first(), m_plan.count() > 0 ? m_plan.count() : m_totalFrames);
  }
  return status;
}
