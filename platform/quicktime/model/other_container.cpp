#include "platform/quicktime/model/other_container.h"

#include <cstring>

namespace qt::engine {
namespace {

bool startsWith(std::span<const std::uint8_t> head, std::size_t at, const char* bytes, std::size_t n) {
  return head.size() >= at + n && std::memcmp(head.data() + at, bytes, n) == 0;
}

}  // namespace

std::optional<std::string> OtherContainerKind(std::span<const std::uint8_t> head) {
  // MXF: a partition pack's SMPTE key (06 0E 2B 34, then 02 05 01 01 for a pack set).
  if (startsWith(head, 0, "\x06\x0e\x2b\x34\x02\x05\x01\x01", 8)) return "an MXF file";
  if (startsWith(head, 0, "\x1a\x45\xdf\xa3", 4)) return "a Matroska (or WebM) file";
  if (startsWith(head, 0, "RIFF", 4) && startsWith(head, 8, "AVI ", 4)) return "an AVI file";
  if (startsWith(head, 0, "RIFF", 4) && startsWith(head, 8, "WAVE", 4)) return "a WAV file";
  if (startsWith(head, 0, "\x00\x00\x01\xba", 4)) return "an MPEG program stream";
  // MPEG transport stream: the sync byte at the start of two packets of 188 bytes.
  if (head.size() > 188 && head[0] == 0x47 && head[188] == 0x47) return "an MPEG transport stream";
  if (startsWith(head, 0, "OggS", 4)) return "an Ogg file";
  if (startsWith(head, 0, "FLV\x01", 4)) return "a Flash video file";
  if (startsWith(head, 0, "SDPX", 4) || startsWith(head, 0, "XPDS", 4)) return "a DPX image";
  return std::nullopt;
}

}  // namespace qt::engine
