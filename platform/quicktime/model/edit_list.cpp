/*
 * Keeps a track's edits end to end from movie time 0 and converts times within one edit. Both ways
 * of changing the list end in assign, which recomputes the start times; editAt depends on that
 * order for its binary search. The conversions multiply before they divide, in 128 bits, so
 * rounding happens once, and results beyond 64 bits are held at the nearest limit.
 */
#include "platform/quicktime/model/edit_list.h"

#include <algorithm>
#include <limits>

namespace qt::engine {
namespace {

__extension__ using i128 = __int128;  // exact products of two 64-bit times

std::int64_t clamp64(i128 v) {
  constexpr i128 kMax = std::numeric_limits<std::int64_t>::max();
  constexpr i128 kMin = std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v > kMax ? kMax : v < kMin ? kMin : v);
}
i128 floorDiv(i128 a, i128 b) {
  i128 q = a / b;
  // C++ division drops the fraction towards zero: -7 / 2 gives -3 with a remainder, so the
  // quotient steps down to -4.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
i128 ceilDiv(i128 a, i128 b) { return -floorDiv(-a, b); }

}  // namespace

void EditList::assign(std::vector<Edit> edits) {
  std::int64_t start = 0;
  for (auto& e : edits) {
    // Whatever start the caller set is replaced, so insert need not shift the later edits itself.
    e.trackStart = start;
    start = e.trackEnd();
  }
  edits_ = std::move(edits);
}

std::uint64_t EditList::duration() const {
  return edits_.empty() ? 0 : static_cast<std::uint64_t>(edits_.back().trackEnd());
}

std::optional<std::size_t> EditList::editAt(std::int64_t t) const {
  // Finds the first edit starting after t; the one holding t, if any, lies before it.
  auto it = std::upper_bound(edits_.begin(), edits_.end(), t,
                             [](std::int64_t v, const Edit& e) { return v < e.trackStart; });
  // Zero-length edits share a start with the next one; step back over them.
  while (it != edits_.begin()) {
    --it;
    if (t < it->trackEnd()) return static_cast<std::size_t>(it - edits_.begin());
    // An edit with a length that ends at or before t means t is past the end of the list, as edits
    // leave no gaps.
    if (it->duration != 0) break;
  }
  return std::nullopt;
}

void EditList::insert(std::int64_t trackStart, std::uint64_t duration, std::int64_t mediaTime, Fixed rate,
                      TimeScale movieScale, TimeScale mediaScale) {
  std::vector<Edit> out;
  const std::int64_t end = static_cast<std::int64_t>(this->duration());
  Edit added{trackStart, duration, mediaTime, rate};
  if (trackStart >= end) {
    out = edits_;
    if (trackStart > end) out.push_back({end, static_cast<std::uint64_t>(trackStart - end), -1, 0x10000});
    out.push_back(added);
  } else {
    bool placed = false;
    for (const Edit& e : edits_) {
      // The end is exclusive, so an insertion on a boundary goes before the edit with a length
      // that starts there, with no head. Inserting 30 at 40 into a single edit of 100 gives
      // lengths 40, 30 and 60, which assign places at 0, 40 and 70.
      if (!placed && trackStart < e.trackEnd() && trackStart >= e.trackStart) {
        // Split the edit at the insertion point.
        const auto headLen = static_cast<std::uint64_t>(trackStart - e.trackStart);
        if (headLen > 0) out.push_back({e.trackStart, headLen, e.mediaTime, e.rate});
        out.push_back(added);
        Edit tail = e;
        tail.duration = e.duration - headLen;
        // The tail resumes at the media time the original edit had reached at the split. An empty
        // edit shows no media, so its tail keeps the same mark.
        if (!e.empty() && headLen > 0) tail.mediaTime = MovieToMedia(e, trackStart, movieScale, mediaScale);
        if (tail.duration > 0) out.push_back(tail);
        placed = true;
      } else {
        out.push_back(e);
      }
    }
  }
  assign(std::move(out));
}

std::int64_t MovieToMedia(const Edit& e, std::int64_t movieTime, TimeScale movieScale, TimeScale mediaScale) {
  if (e.rate == 0) return e.mediaTime;
  // The rate is fixed point with 0x10000 as 1. At half rate (0x8000), 300 units into an edit with
  // scales 600 and 48000, this adds 12000 media units. The cast comes first so that the products
  // are formed in 128 bits.
  const i128 delta = static_cast<i128>(movieTime - e.trackStart) * mediaScale * e.rate;
  return clamp64(e.mediaTime + floorDiv(delta, static_cast<i128>(movieScale) * 0x10000));
}

std::int64_t MediaToMovie(const Edit& e, std::int64_t mediaTime, TimeScale movieScale, TimeScale mediaScale) {
  if (e.rate == 0) return e.trackStart;
  const i128 delta = static_cast<i128>(mediaTime - e.mediaTime) * movieScale * 0x10000;
  // Rounding up gives the first movie time that shows mediaTime. With scales 600 and 1000 at rate
  // 1, media time 1 falls at 0.6 and becomes 1; movie time 0 would still show media time 0.
  return clamp64(e.trackStart + ceilDiv(delta, static_cast<i128>(mediaScale) * e.rate));
}

std::int64_t EditMediaDuration(const Edit& e, TimeScale movieScale, TimeScale mediaScale) {
  if (e.rate == 0) return 0;
  return clamp64(floorDiv(static_cast<i128>(e.duration) * mediaScale * e.rate, static_cast<i128>(movieScale) * 0x10000));
}

std::int64_t RescaleUp(std::int64_t value, TimeScale from, TimeScale to) {
  // Keeps a zero scale out of the division. Otherwise 1001 units at 30000 are 20.02 at 600 and
  // become 21, so the result does not fall short of the original span.
  if (from <= 0) return 0;
  return clamp64(ceilDiv(static_cast<i128>(value) * to, from));
}

}  // namespace qt::engine
