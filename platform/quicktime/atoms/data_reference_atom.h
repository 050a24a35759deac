// dref: the data references of a media. Each entry is an atom (url , alis, ...) with version, flags
// (1: the data is in the movie's own file) and the reference data (a URL string, an alias record).
#pragma once

#include <vector>

#include "platform/quicktime/atoms/atom.h"

namespace qt::engine {

struct DataReferenceAtom {
  struct Entry {
    OSType type = URLDataHandlerSubType;
    std::uint8_t version = 0;
    std::uint32_t flags = 1;
    std::vector<std::uint8_t> data;
    bool selfReference() const { return (flags & 1) != 0; }
  };
  static constexpr std::uint32_t kSelfReference = 1;
  FullHeader full;
  std::vector<Entry> entries;

  OSType type() const { return FOUR_CHAR_CODE("dref"); }
  Status parse(ByteReader& r);
  std::uint64_t payloadSize() const;
  void writePayload(ByteWriter& w) const;
};

}  // namespace qt::engine
