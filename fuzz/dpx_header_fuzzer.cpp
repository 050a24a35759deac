// libFuzzer target: the input is a DPX file's bytes. The header reader is given its first 2048
// bytes and its size, as it is for a file on disk; crashes, sanitizer reports and an accepted header
// whose image data do not lie inside the file count as findings, as does a refusal without a reason.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "dpx/header_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> head(data, std::min<std::size_t>(size, 2048));
  dpx::HeaderReading reading;
  std::string problem;
  if (!dpx::ReadHeader(head, size, &reading, &problem)) {
    if (problem.empty()) __builtin_trap();
    return 0;
  }
  if (reading.fileSize != size || reading.payloadOffset > size || reading.payloadSize != size - reading.payloadOffset)
    __builtin_trap();
  if (reading.payloadOffset < dpx::kGenericHeaderSize) __builtin_trap();
  return 0;
}
