// elst: the edits of a track (track duration in movie time, media time or -1 for an empty edit,
// media rate).
#pragma once

#include <vector>

#include "platform/quicktime/atoms/atom.h"

namespace qt::engine {

struct EditListAtom {
  struct Entry {
    std::uint64_t trackDuration = 0;
    std::int64_t mediaTime = -1;
    Fixed mediaRate = 0x10000;
  };
  FullHeader full;
  std::vector<Entry> entries;

  OSType type() const { return FOUR_CHAR_CODE("elst"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const { return 8 + entries.size() * (wide() ? 20 : 12); }
  void writePayload(ByteWriter& w) const;
  bool wide() const;
};

}  // namespace qt::engine
