// tref: the tracks a track refers to, grouped by reference type (tmcd, chap, ...), by track ID.
#pragma once

#include <vector>

#include "platform/quicktime/atoms/atom.h"

namespace qt::engine {

struct TrackReferenceAtom {
  struct Group {
    OSType refType = 0;
    std::vector<std::uint32_t> trackIDs;
  };
  std::vector<Group> groups;

  OSType type() const { return FOUR_CHAR_CODE("tref"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const;
  void writePayload(ByteWriter& w) const;
};

}  // namespace qt::engine
