/*
 * Maps each engine error to its message text and platform status, and errno values to engine
 * errors. One table holds both text and status and is indexed directly by the enum value, so its
 * rows must stay in enum order; two compile-time checks enforce that. A failed file call goes
 * through FailFromErrno() into a Status, which later gives a message for people or an OSErr for
 * the C-style boundary.
 */
#include "platform/quicktime/core/error.h"

#include <cerrno>
#include <iterator>

#include "platform/foundation/file_check.h"
#include "platform/quicktime/core/status_codes.h"

namespace qt::engine {
namespace {

struct ErrorRow {
  Error code;
  OSErr status;
  const char* text;
};

// Several errors share a status: readFailed and writeFailed both become ioErr, and most structural
// faults badPublicMovieAtom. The way back from a status to an error is therefore not unique. A new
// enum value needs a row at the same position.
constexpr ErrorRow kErrors[] = {
    {Error::none, noErr, ""},
    {Error::badArgument, paramErr, "bad argument"},
    {Error::noMemory, memFullErr, "not enough memory"},
    {Error::fileNotFound, fnfErr, "file not found"},
    {Error::fileNotReadable, permErr, "file cannot be read"},
    {Error::fileNotWritable, wrPermErr, "file cannot be written"},
    {Error::readFailed, ioErr, "read failed"},
    {Error::writeFailed, ioErr, "write failed"},
    {Error::diskFull, dskFulErr, "disk full"},
    {Error::truncated, badPublicMovieAtom, "atom ends before its fields"},
    {Error::atomSizeTooSmall, badPublicMovieAtom, "atom size smaller than its header"},
    {Error::atomExceedsParent, badPublicMovieAtom, "atom larger than what contains it"},
    {Error::atomSizeZeroNested, badPublicMovieAtom, "size 0 is only allowed for a top-level atom"},
    {Error::largeSizeTooSmall, badPublicMovieAtom, "64-bit size smaller than its header"},
    {Error::nestingTooDeep, badPublicMovieAtom, "atoms nested too deeply"},
    {Error::countExceedsAtom, badPublicMovieAtom, "entry count exceeds the atom"},
    {Error::trailingBytes, badPublicMovieAtom, "bytes left over after the fields"},
    {Error::badVersion, badPublicMovieAtom, "unknown version"},
    {Error::noMovieAtom, noMovieFound, "no movie atom in the file"},
    {Error::duplicateAtom, badPublicMovieAtom, "atom appears twice"},
    {Error::missingAtom, badPublicMovieAtom, "required atom missing"},
    {Error::zeroTimeScale, invalidMedia, "time scale of 0"},
    {Error::sampleCountMismatch, invalidSampleTable, "sample counts of the tables disagree"},
    {Error::chunkTableMismatch, invalidSampleTable, "sample-to-chunk table disagrees with the chunk offsets"},
    {Error::badFirstChunk, invalidSampleTable, "first chunk numbers not increasing from 1"},
    {Error::badDescriptionIndex, invalidSampleDescIndex, "sample description index out of range"},
    {Error::badDataRefIndex, badDataRefIndex, "data reference index out of range"},
    {Error::descriptionTooSmall, invalidSampleDescription, "sample description too small"},
    {Error::sampleOutsideFile, endOfDataReached, "sample lies outside its data file"},
    {Error::sampleTooLarge, invalidSampleTable, "sample larger than allowed"},
    {Error::emptySample, invalidSampleTable, "sample of 0 bytes"},
    {Error::valueOverflow, invalidSampleTable, "value overflows"},
    {Error::badEditList, badEditList, "bad edit list"},
    {Error::unresolvedDataRef, couldNotResolveDataRef, "data reference cannot be resolved"},
    {Error::noSuchTrack, invalidTrack, "no such track"},
    {Error::noSuchMedia, invalidMedia, "no such media"},
    {Error::noSuchSample, invalidSampleNum, "no such sample"},
    {Error::timeNotInMedia, timeNotInMedia, "time outside the media"},
    {Error::notEditing, invalidEditState, "media is not being edited"},
    {Error::notTimecodeMedia, cantFindHandler, "not a timecode media"},
    {Error::unsupported, featureUnsupported, "not supported"},
};
// Catches an error added to the enum without a row, or the reverse; count_ is the number of real
// errors and has no row itself.
static_assert(std::size(kErrors) == static_cast<std::size_t>(Error::count_));

// The size check alone would miss two swapped rows, which would silently give each error the
// other's text and status.
constexpr bool rowsInOrder() {
  for (std::size_t i = 0; i < std::size(kErrors); ++i)
    if (static_cast<std::size_t>(kErrors[i].code) != i) return false;
  return true;
}
static_assert(rowsInOrder(), "error table rows must follow the enum order");

// A value outside the table, such as count_, gets row 0, with its empty text and noErr, instead of
// reading past the end.
const ErrorRow& row(Error e) {
  const auto i = static_cast<std::size_t>(e);
  return kErrors[i < std::size(kErrors) ? i : 0];
}

}  // namespace

// The text is a literal from the table, so the pointer stays valid and must not be freed.
const char* ErrorText(Error e) { return row(e).text; }
OSErr ErrorStatus(Error e) { return row(e).status; }

// The place and the detail are both optional: without them their colon or parentheses are left out
// too. Success gives an empty string.
std::string Status::message() const {
  if (ok()) return {};
  std::string m = where.empty() ? std::string() : where + ": ";
  m += ErrorText(code);
  if (!detail.empty()) m += " (" + detail + ")";
  return m;
}

// Only the code crosses the boundary; where and detail are lost, so take message() first if they
// matter.
OSErr Status::osErr() const { return ErrorStatus(code); }

// The fallback does two jobs: it is the answer for an errno not listed, and it tells a read from a
// write when permission is refused. EACCES with readFailed gives fileNotReadable; with
// writeFailed, or any other fallback, fileNotWritable.
Error ErrorFromErrno(int err, Error fallback) {
  switch (err) {
    case ENOENT:
    // Part of the path is not a directory, so the file cannot exist there.
    case ENOTDIR:
      return Error::fileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return fallback == Error::readFailed ? Error::fileNotReadable : Error::fileNotWritable;
    case ENOSPC:
    // A used-up quota stops the write just as a full disk does.
    case EDQUOT:
      return Error::diskFull;
    case ENOMEM:
      return Error::noMemory;
    default:
      return fallback;
  }
}

// Takes errno as a value: save it right after the failed call, since later calls may change it.
// With `what` "open" and EACCES the detail reads "open: " and then the system's words.
Status FailFromErrno(int err, Error fallback, std::string where, const std::string& what) {
  std::string detail = what.empty() ? ns::SystemErrorText(err) : what + ": " + ns::SystemErrorText(err);
  return Fail(ErrorFromErrno(err, fallback), std::move(where), std::move(detail));
}

}  // namespace qt::engine
