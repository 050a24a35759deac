// The colour conversion of decoded pictures on a thread of its own, a picture or two ahead of the
// caller: while the caller writes one frame's file, the next frame is converted. Outcomes leave in
// the order they came in; a failure passes through in its place.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "codec/ffmpeg/av_handles.h"
#include "codec/ffmpeg/rgb_converter.h"
#include "codec/frame_decoder.h"
#include "codec/frame_order.h"

namespace codec::ffmpeg {

class ConversionStage {
 public:
  // Holds at most `depth` outcomes (at least 1), converted by `converter` on the stage's thread; or,
  // `onCallingThread`, each converted inside push(), with no thread of its own.
  ConversionStage(RgbConverter converter, std::size_t depth, bool onCallingThread = false);
  ~ConversionStage();
  ConversionStage(const ConversionStage&) = delete;
  ConversionStage& operator=(const ConversionStage&) = delete;

  bool full() const;
  bool empty() const;
  // An outcome joins the queue; with a picture, which the stage converts and then lets go of.
  void push(FrameOrder::Outcome outcome, FramePtr picture);
  // The oldest outcome once converted (waiting for it when `wait`), or none. Its picture stays
  // valid until the next call. The frame shells of converted pictures come back through spare.
  std::optional<DecodedFrame> take(bool wait, std::vector<FramePtr>* spare);

 private:
  struct Job {
    FrameOrder::Outcome outcome;
    FramePtr picture;
    std::vector<std::uint8_t> rgb;
    int sourceBits = 0;
    bool sourceAlpha = false;
    bool done = false;
  };

  void run();

  const std::size_t m_depth;
  RgbConverter m_converter;  // used by the stage's thread only
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Job> m_jobs;
  std::vector<std::vector<std::uint8_t>> m_buffers;  // picture buffers to reuse
  std::vector<std::uint8_t> m_handedOut;             // the picture take() returned last
  bool m_stopping = false;
  const bool m_onCallingThread;
  std::thread m_thread;  // last: it starts once everything above is set
};

}  // namespace codec::ffmpeg
