// Which frame each of a decoder's outcomes belongs to. Samples go in numbered, in decoding order;
// pictures come out later (a decoder with frame threads holds several), some never (a sample it
// cannot decode), and the decoder's errors seldom say which sample they were about.
//
// Streams whose pictures come out in the order their samples went in (every intra-only codec)
// carry each sample's number through the decoder: a picture names its frame, and frames passed
// over without a picture failed. Streams that reorder pictures show them in picture order, which
// the samples' numbers do not give: the n-th picture is the n-th frame sent, and once the decoder
// loses a picture it cannot be told which frame lost it, so every frame from there on fails rather
// than be written under another frame's number.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace codec {

class FrameOrder {
 public:
  struct Outcome {
    std::int64_t frame = 0;
    bool picture = false;  // the picture just reported belongs to this frame
    std::string error;     // why the frame has no picture
  };

  explicit FrameOrder(bool reorders) : m_reorders(reorders) {}

  // A sample went into the decoder (numbers rising).
  void sent(std::int64_t frame);
  // The decoder reported an error without saying for which sample.
  void failed(std::string reason);
  // A picture came out, carrying the number its sample went in with (none when the decoder lost
  // it). damage: why the picture is unusable, or empty. Appends the outcomes it settles to out:
  // frames left without a picture first, then the picture's own (none for a picture no frame in
  // flight claims).
  void picture(std::optional<std::int64_t> carried, std::string damage, std::deque<Outcome>* out);
  // The decoder has given everything: the frames still in flight failed.
  void finished(std::deque<Outcome>* out);

  std::size_t inFlight() const { return m_inFlight.size(); }

 private:
  std::string nextReason();
  void failFront(std::deque<Outcome>* out);

  bool m_reorders;
  bool m_lost = false;  // a reordering stream lost a picture
  std::string m_lostReason;
  std::deque<std::int64_t> m_inFlight;
  std::deque<std::string> m_reasons;  // errors not yet given to a frame
};

}  // namespace codec
