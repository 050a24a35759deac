// The engine's calls of the whole-file writer (ns::WholeFileWriter), with its errno turned into an
// engine Status naming the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/foundation/whole_file_writer.h"
#include "platform/quicktime/core/error.h"
#include "platform/quicktime/io/file.h"

namespace qt::engine {

Status OpenWholeFile(ns::WholeFileWriter& out, const std::string& path);
Status Append(ns::WholeFileWriter& out, std::span<const std::uint8_t> bytes);
// `size` bytes of `from` at `offset`; a source shorter than that is readFailed, naming it.
Status AppendCopy(ns::WholeFileWriter& out, const File& from, std::uint64_t offset, std::uint64_t size);
Status Commit(ns::WholeFileWriter& out);

}  // namespace qt::engine
