#include "codec/ffmpeg/conversion_stage.h"

#include <algorithm>
#include <utility>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace codec::ffmpeg {

ConversionStage::ConversionStage(RgbConverter converter, std::size_t depth, bool onCallingThread)
    : m_depth(std::max<std::size_t>(depth, 1)), m_converter(std::move(converter)), m_onCallingThread(onCallingThread) {
  if (!m_onCallingThread) m_thread = std::thread([this] { run(); });
}

ConversionStage::~ConversionStage() {
  {
    const std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

bool ConversionStage::full() const {
  const std::lock_guard lock(m_mutex);
  return m_jobs.size() >= m_depth;
}

bool ConversionStage::empty() const {
  const std::lock_guard lock(m_mutex);
  return m_jobs.empty();
}

void ConversionStage::push(FrameOrder::Outcome outcome, FramePtr picture) {
  {
    const std::lock_guard lock(m_mutex);
    Job job;
    job.done = !outcome.picture;
    job.outcome = std::move(outcome);
    job.picture = std::move(picture);
    if (job.picture) {
      const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(job.picture->format));
      job.sourceBits = d != nullptr ? d->comp[0].depth : 0;
      job.sourceAlpha = d != nullptr && (d->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    }
    // The picture handed out last is no longer the caller's (this is the decoder's next call after
    // it): its buffer serves this one, so that a decoder on the calling thread holds one picture,
    // not two (8 MB each at 1080p, for every worker).
    if (m_handedOut.capacity() > 0) {
      m_buffers.push_back(std::move(m_handedOut));
      m_handedOut = {};
    }
    if (!job.done && !m_buffers.empty()) {
      job.rgb = std::move(m_buffers.back());
      m_buffers.pop_back();
    }
    if (!job.done && m_onCallingThread) {
      std::string why;
      if (!m_converter.convert(*job.picture, &job.rgb, &why)) job.outcome.error = std::move(why);
      av_frame_unref(job.picture.get());
      job.done = true;
    }
    m_jobs.push_back(std::move(job));
  }
  m_changed.notify_all();
}

std::optional<DecodedFrame> ConversionStage::take(bool wait, std::vector<FramePtr>* spare) {
  std::unique_lock lock(m_mutex);
  if (wait) m_changed.wait(lock, [this] { return m_jobs.empty() || m_jobs.front().done; });
  if (m_jobs.empty() || !m_jobs.front().done) return std::nullopt;
  Job job = std::move(m_jobs.front());
  m_jobs.pop_front();
  // The picture handed out last is no longer the caller's: its buffer serves another.
  if (m_handedOut.capacity() > 0) m_buffers.push_back(std::move(m_handedOut));
  m_handedOut.clear();
  DecodedFrame out;
  out.frame = job.outcome.frame;
  out.error = std::move(job.outcome.error);
  out.sourceBits = job.sourceBits;
  out.sourceAlpha = job.sourceAlpha;
  if (job.outcome.picture && out.error.empty()) {
    m_handedOut = std::move(job.rgb);
    out.picture = std::span<const std::uint8_t>(m_handedOut.data(), m_handedOut.size());
  } else if (job.rgb.capacity() > 0) {
    m_buffers.push_back(std::move(job.rgb));
  }
  lock.unlock();
  m_changed.notify_all();
  if (job.picture) spare->push_back(std::move(job.picture));
  return out;
}

void ConversionStage::run() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    // The jobs are converted in order; the first one not done is the next.
    const auto next = std::find_if(m_jobs.begin(), m_jobs.end(), [](const Job& j) { return !j.done; });
    if (next == m_jobs.end()) {
      if (m_stopping) return;
      m_changed.wait(lock);
      continue;
    }
    if (m_stopping) return;
    // A job stays in place until it is done: take() removes only finished ones, and push() adds
    // at the back, which leaves references to the others valid.
    Job& job = *next;
    lock.unlock();
    std::string why;
    if (!m_converter.convert(*job.picture, &job.rgb, &why)) job.outcome.error = std::move(why);
    av_frame_unref(job.picture.get());  // the decoder's buffer goes back at once
    lock.lock();
    job.done = true;
    m_changed.notify_all();
  }
}

}  // namespace codec::ffmpeg
