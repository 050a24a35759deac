// TCGetSourceName and TCSetSourceName: the reel name kept in a timecode description's user data.
#include <cstring>
#include <span>

#include "platform/quicktime/api/call_support.h"
#include "platform/quicktime/api/movies.h"
#include "platform/quicktime/api/movies_error.h"
#include "platform/quicktime/atoms/timecode_source_name.h"

namespace qt {
namespace {

// The description's bytes: as many as its size field says, when that fits the handle.
std::span<const std::uint8_t> DescriptionBytes(Handle h) {
  const auto size = static_cast<std::size_t>(GetHandleSize(h));
  std::int32_t declared = 0;
  std::memcpy(&declared, h->data(), sizeof declared);
  // A negative declared size, or one that ends before the user data, gives the whole handle, as
  // does one at or past the handle's end. The signed comparison comes first, so a negative value
  // is never cast to a huge unsigned one.
  const std::size_t n =
      declared >= static_cast<std::int32_t>(engine::kTimeCodeUserDataOffset) && static_cast<std::size_t>(declared) < size
          ? static_cast<std::size_t>(declared)
          : size;
  return {h->data(), n};
}

// Must pass before DescriptionBytes is called, which reads the size field without a check of its
// own.
OSErr CheckDescription(const char* call, Handle h) {
  if (h == nullptr || h->data() == nullptr) return detail::BadArgument(call, "no timecode description");
  if (static_cast<std::size_t>(GetHandleSize(h)) < engine::kTimeCodeUserDataOffset)
    return detail::SetMoviesError(invalidSampleDescription, std::string(call) + ": timecode description of " +
                                                        std::to_string(GetHandleSize(h)) + " bytes");
  return noErr;
}

}  // namespace

OSErr TCGetSourceName(Handle timeCodeDescription, std::string* name) {
  constexpr const char* kCall = "TCGetSourceName";
  if (name == nullptr) return detail::BadArgument(kCall, "nowhere to put the name");
  if (const OSErr e = CheckDescription(kCall, timeCodeDescription); e != noErr) return e;
  std::string problem;
  const auto found = engine::TimeCodeSourceName(DescriptionBytes(timeCodeDescription), &problem);
  // The problem text decides, not found: a description without a name is no error and gives an
  // empty string.
  if (!problem.empty()) return detail::SetMoviesError(invalidSampleDescription, std::string(kCall) + ": " + problem);
  *name = found.value_or(std::string());
  return detail::ClearMoviesError();
}

OSErr TCSetSourceName(Handle timeCodeDescription, const std::string& name) {
  constexpr const char* kCall = "TCSetSourceName";
  if (const OSErr e = CheckDescription(kCall, timeCodeDescription); e != noErr) return e;
  std::string problem;
  // The new description is built complete before the handle is touched, so a failure here leaves
  // the old one as it was.
  const auto bytes = engine::WithTimeCodeSourceName(DescriptionBytes(timeCodeDescription), name, &problem);
  if (!bytes) return detail::SetMoviesError(invalidSampleDescription, std::string(kCall) + ": " + problem);
  SetHandleSize(timeCodeDescription, static_cast<Size>(bytes->size()));
  // SetHandleSize returns no status here, so MemError is asked before the copy, which would run
  // past the end of a handle that did not grow.
  if (MemError() != noErr) return detail::SetMoviesError(memFullErr, std::string(kCall) + ": no memory");
  // data() is fetched again, since resizing may have moved the bytes.
  std::memcpy(timeCodeDescription->data(), bytes->data(), bytes->size());
  const auto size = static_cast<std::int32_t>(bytes->size());
  std::memcpy(timeCodeDescription->data(), &size, sizeof size);  // the in-memory form's size, host order
  return detail::ClearMoviesError();
}

}  // namespace qt
