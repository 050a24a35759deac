// A file that is no QuickTime movie but another known kind (MXF, Matroska, AVI, an MPEG stream, a
// DPX image...), told by its first bytes, so that the refusal names what the file is instead of the
// atom that could not be parsed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qt::engine {

// "an MXF file", "a Matroska file", ...; none for anything else. head: the file's first bytes
// (up to 192 of them; fewer for a short file).
std::optional<std::string> OtherContainerKind(std::span<const std::uint8_t> head);

}  // namespace qt::engine
