// Creator codes: a movie file on Linux has no field for one, so it is recorded as the extended
// attribute "user.mov2dpx.creator" (the four characters) where the file system keeps user
// attributes; where it does not, the file is written without it and no error is reported.
#pragma once

#include <string>

#include "platform/foundation/whole_file_writer.h"
#include "platform/quicktime/core/error.h"
#include "platform/quicktime/core/types.h"

namespace qt::engine {

inline constexpr char kCreatorAttribute[] = "user.mov2dpx.creator";

// Records the creator code on an open file where the file system allows it; never fails.
void SetCreatorAttribute(int fd, OSType creator);
// The creator recorded on a file, 0 when there is none (or no attribute support).
OSType GetCreatorAttribute(const std::string& path);
// A whole file given its creator (0: none), then put under its name.
Status CommitWithCreator(ns::WholeFileWriter& written, OSType creator);

}  // namespace qt::engine
