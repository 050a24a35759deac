// What went wrong in the movie engine: one value per kind of violation, each with its message and
// the platform status it becomes at the C-style boundary. A Status carries the value and where it
// happened (usually the atom type), so a caller can say e.g. "stsz: entry count exceeds the atom".
#pragma once

#include <cstdint>
#include <string>

#include "platform/memory/handle.h"

namespace qt::engine {

enum class Error : std::uint8_t {
  none,
  badArgument,
  noMemory,
  fileNotFound,
  fileNotReadable,
  fileNotWritable,
  readFailed,
  writeFailed,
  diskFull,
  truncated,
  atomSizeTooSmall,
  atomExceedsParent,
  atomSizeZeroNested,
  largeSizeTooSmall,
  nestingTooDeep,
  countExceedsAtom,
  trailingBytes,
  badVersion,
  noMovieAtom,
  duplicateAtom,
  missingAtom,
  zeroTimeScale,
  sampleCountMismatch,
  chunkTableMismatch,
  badFirstChunk,
  badDescriptionIndex,
  badDataRefIndex,
  descriptionTooSmall,
  sampleOutsideFile,
  sampleTooLarge,
  emptySample,
  valueOverflow,
  badEditList,
  unresolvedDataRef,
  noSuchTrack,
  noSuchMedia,
  noSuchSample,
  timeNotInMedia,
  notEditing,
  notTimecodeMedia,
  unsupported,
  count_
};

struct Status {
  Error code = Error::none;
  std::string where;   // atom type or call, e.g. "stsz"
  std::string detail;  // optional numbers, e.g. "900 entries, 12 bytes"

  bool ok() const { return code == Error::none; }
  explicit operator bool() const { return ok(); }
  std::string message() const;  // "stsz: entry count exceeds the atom (900 entries, 12 bytes)"
  OSErr osErr() const;          // the platform's status for this error
};

inline Status Ok() { return {}; }
inline Status Fail(Error e, std::string where, std::string detail = {}) {
  return Status{e, std::move(where), std::move(detail)};
}

const char* ErrorText(Error e);
OSErr ErrorStatus(Error e);
// The engine error for an errno value of a failed file call.
Error ErrorFromErrno(int err, Error fallback);
// A failed file call's status: the engine error for err, the system's own words for it as the
// detail ("a.mov: file cannot be written (Read-only file system)"), after `what` when given.
Status FailFromErrno(int err, Error fallback, std::string where, const std::string& what = {});

}  // namespace qt::engine
