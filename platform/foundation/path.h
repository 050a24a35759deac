// Path operations of the platform's string class, on '/'-separated paths.
#pragma once

#include <string>

namespace ns {

// "/clips/a.mov" -> "a.mov"; "/clips/" -> "clips"; "/" -> "/"; "" -> "".
std::string LastPathComponent(const std::string& path);
// "/clips/a.mov" -> "/clips"; "a.mov" -> ""; "/a.mov" -> "/"; trailing '/' ignored.
std::string StringByDeletingLastPathComponent(const std::string& path);
// "/clips/a.b.mov" -> "/clips/a.b"; "/clips/clip" -> "/clips/clip"; "/clips/.hidden" unchanged.
std::string StringByDeletingPathExtension(const std::string& path);
// "mov" of "/clips/a.mov"; "" when there is none.
std::string PathExtension(const std::string& path);
// Joins with exactly one '/': ("/clips", "a") -> "/clips/a"; ("", "a") -> "a".
std::string StringByAppendingPathComponent(const std::string& path, const std::string& component);

}  // namespace ns
