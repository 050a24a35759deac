// How a DPX file's header differs from the one this program writes for its frame, in words a user
// can act on ("time code 01:00:00:08, written 01:00:00:07"; "file size"; "header byte 1300"). The
// creation time is left out: it is the moment the file was written, whatever the frame.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "dpx/DPXHeader.h"

namespace translator {

// The offsets of the creation time, which differs from file to file and run to run.
inline constexpr std::size_t kCreationTimeOffset = offsetof(DPXFileInfoHeader, creationDateTime);
inline constexpr std::size_t kCreationTimeSize = sizeof(DPXFileInfoHeader::creationDateTime);

// None when `found` (the file's first bytes, fewer than 2048 when the file is shorter) equals
// `expected` (the header as it goes into the file, in the file's byte order) apart from the
// creation time; otherwise the differing fields, named, the time code with both values.
// `littleEndian` is the byte order of `expected`.
std::optional<std::string> HeaderDifference(std::span<const std::uint8_t> expected, std::span<const std::uint8_t> found,
                                            bool littleEndian);

}  // namespace translator
