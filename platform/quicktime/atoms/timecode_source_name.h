// The source (reel) name of a timecode sample description: the 'name' item of the user data that
// follows the description's 34 fixed bytes, as QuickTime's source reference, ffmpeg's reel_name and
// cameras store it: [size][name][text length, 16 bits][language, 16 bits][text]. The user data is
// untrusted: every item's size is checked against what remains.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qt::engine {

// Where the user data starts, in the stored form and in the in-memory form alike.
inline constexpr std::size_t kTimeCodeUserDataOffset = 34;

// The name, or none when the user data holds no 'name' item; *problem (and none) when an item's
// size runs past the description or its text past the item.
std::optional<std::string> TimeCodeSourceName(std::span<const std::uint8_t> description, std::string* problem);

// The description with its 'name' item replaced by `name` (removed for an empty name), first; the
// other items follow as they were. None, with *problem, for user data that cannot be read.
std::optional<std::vector<std::uint8_t>> WithTimeCodeSourceName(std::span<const std::uint8_t> description,
                                                                const std::string& name, std::string* problem);

}  // namespace qt::engine
