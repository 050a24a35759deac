// The edits of a track: which stretch of the media each stretch of movie time shows. Times are
// exact: movie <-> media conversions go through the two time scales and the edit's rate in 128-bit
// arithmetic, movie-to-media rounding down and media-to-movie rounding up.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/quicktime/core/types.h"

namespace qt::engine {

struct Edit {
  std::int64_t trackStart = 0;    // movie time
  std::uint64_t duration = 0;     // movie time
  std::int64_t mediaTime = -1;    // -1: empty edit
  Fixed rate = 0x10000;

  bool empty() const { return mediaTime < 0 || rate < 0; }
  std::int64_t trackEnd() const { return trackStart + static_cast<std::int64_t>(duration); }
};

class EditList {
 public:
  EditList() = default;
  // From the (duration, media time, rate) entries of an elst; trackStart is their running sum.
  void assign(std::vector<Edit> edits);
  const std::vector<Edit>& edits() const { return edits_; }
  bool emptyList() const { return edits_.empty(); }
  std::uint64_t duration() const;  // movie time
  // The edit holding movie time t (trackStart <= t < trackEnd), by binary search.
  std::optional<std::size_t> editAt(std::int64_t t) const;
  // Inserts an edit at a track time: later edits move up; an insertion beyond the end leaves an
  // empty edit in between.
  void insert(std::int64_t trackStart, std::uint64_t duration, std::int64_t mediaTime, Fixed rate,
              TimeScale movieScale, TimeScale mediaScale);

 private:
  std::vector<Edit> edits_;
};

// Movie <-> media time inside one edit (rate > 0; rate 0 dwells on the edit's media time).
std::int64_t MovieToMedia(const Edit& e, std::int64_t movieTime, TimeScale movieScale, TimeScale mediaScale);
std::int64_t MediaToMovie(const Edit& e, std::int64_t mediaTime, TimeScale movieScale, TimeScale mediaScale);
// Movie duration -> media duration of an edit, rounded down.
std::int64_t EditMediaDuration(const Edit& e, TimeScale movieScale, TimeScale mediaScale);
// A duration in one time scale expressed in another, rounded up.
std::int64_t RescaleUp(std::int64_t value, TimeScale from, TimeScale to);

}  // namespace qt::engine
