// Whether bytes begin as a QuickTime or MP4 file does: a top-level atom header of a type such files
// start with. Used to pick the movies out of a folder and to tell a movie piped into standard input
// from a list of paths, without opening anything as a movie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qt {

// The bytes needed to decide.
inline constexpr std::size_t kMovieSignatureSize = 8;

// The first bytes of a file (at least kMovieSignatureSize of them; fewer never look like a movie).
bool StartsLikeMovie(std::span<const std::uint8_t> firstBytes);

// Reads the file's first bytes; false when it cannot be read or is no regular file.
bool FileStartsLikeMovie(const std::string& path);

}  // namespace qt
