/*
 * Matches decoder results to frames with two queues: numbers in flight, and error reasons not yet
 * given to a frame. Numbers leave only from the front, through picture() or finished(), so
 * outcomes keep the sending order.
 */
#include "codec/frame_order.h"

#include <utility>

namespace codec {
namespace {

constexpr const char* kNoPicture = "the decoder gave no picture for it";
constexpr const char* kLost =
    "; the stream's pictures are reordered, so which frame each picture after it shows cannot be told";

}  // namespace

void FrameOrder::sent(std::int64_t frame) { m_inFlight.push_back(frame); }

void FrameOrder::failed(std::string reason) {
  // Only the first error is kept as the lasting reason.
  if (m_reorders && !m_lost) {
    m_lost = true;
    m_lostReason = reason + kLost;
  }
  m_reasons.push_back(std::move(reason));
}

std::string FrameOrder::nextReason() {
  // Not consumed: every later frame gets this same text.
  if (m_lost) return m_lostReason;
  if (m_reasons.empty()) return kNoPicture;
  std::string reason = std::move(m_reasons.front());
  m_reasons.pop_front();
  return reason;
}

void FrameOrder::failFront(std::deque<Outcome>* out) {
  out->push_back({m_inFlight.front(), false, nextReason()});
  m_inFlight.pop_front();
}

void FrameOrder::picture(std::optional<std::int64_t> carried, std::string damage, std::deque<Outcome>* out) {
  if (m_inFlight.empty()) return;
  if (m_reorders) {
    if (m_lost) {
      failFront(out);
      return;
    }
  } else if (carried) {
    // A number no frame in flight has (an extra picture of a sample already settled) claims nothing.
    bool known = false;
    for (const std::int64_t f : m_inFlight) known = known || f == *carried;
    // Without this return the loop below would empty the queue and read its front. With 4, 5, 6 in
    // flight and 6 carried, 4 and 5 fail first.
    if (!known) return;
    while (m_inFlight.front() != *carried) failFront(out);
  }
  const std::int64_t frame = m_inFlight.front();
  m_inFlight.pop_front();
  // A damaged picture still uses up its frame, so the count stays right and m_lost is not set.
  if (damage.empty()) {
    out->push_back({frame, true, {}});
  } else {
    out->push_back({frame, false, std::move(damage)});
  }
}

void FrameOrder::finished(std::deque<Outcome>* out) {
  while (!m_inFlight.empty()) failFront(out);
}

}  // namespace codec
