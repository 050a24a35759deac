// Whether a file of a sequence can be a frame of the same movie as the first: its header read
// and held against the first file's in everything that decides how its image data are stored.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "rewrap/rewrap_plan.h"

namespace rewrap {

// The header of the file at `path`, checked against the plan's first file: frame size,
// descriptor, bit depth, packing, encoding, line padding, byte order, data offset and the codec the
// header records; with a codec of fixed frame size, the size of its image data too. False with
// the reason (naming the file) in *problem.
bool ReadAgreeingHeader(const RewrapPlan& plan, const std::string& path, dpx::HeaderReading* reading,
                        std::string* problem);

// Every file of the sequence in order, its header read and checked, handed to `each` with its
// index among the files, its number and how many frames it lasts (more than one before a gap).
// False at the first problem, which *problem names, or when `each` returns false (*problem
// empty then).
using EachFrame = std::function<bool(std::uint64_t index, std::uint64_t number, std::uint64_t lasts,
                                     const dpx::HeaderReading& reading)>;
bool ForEachFrame(const RewrapPlan& plan, const EachFrame& each, std::string* problem);

}  // namespace rewrap
