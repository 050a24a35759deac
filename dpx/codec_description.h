// The movie's codec, recorded in the description of a DPX file's first image element as
// "QuickTime <four-character code>" (for instance "QuickTime r210"), so that the files can be put
// back into a movie of the same codec.
#pragma once

#include <cstdint>
#include <optional>

#include "mov2dpx/dpx/DPXHeader.h"

namespace dpx {

// Writes "QuickTime " and the code's four characters, the rest of the field zero.
void WriteCodecDescription(DPXImageElementHeader& element, std::uint32_t codec);

// The code of a description written that way; none for any other description.
std::optional<std::uint32_t> ReadCodecDescription(const DPXImageElementHeader& element);

}  // namespace dpx
