#include "translator/no_clobber.h"

#include <sys/stat.h>

#include <cstring>

#include "dpx/header_reader.h"
#include "dpx/text_field.h"

namespace translator {

std::optional<Clobbered> FindClobberedFile(const FramePlan& plan, std::int64_t numberOffset,
                                           const std::string& sourceName) {
  // As the writer records the name: cut to the field.
  constexpr std::size_t kField = sizeof(DPXImageSourceInfoHeader::sourceFilename);
  const std::string recorded = sourceName.substr(0, dpx::Utf8PrefixLength(sourceName, kField - 1));
  for (std::int32_t i = 0; i < plan.count(); ++i) {
    const std::string path = plan.pathForNumber(plan.at(plan.first() + i).number + numberOffset);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;  // nothing to replace
    if (!S_ISREG(st.st_mode)) return Clobbered{path, "not a regular file"};
    dpx::HeaderReading reading;
    std::string problem;
    if (!dpx::ReadHeaderFile(path, &reading, &problem)) return Clobbered{path, "not a DPX file"};
    const char* field = reading.header.sourceInfo.sourceFilename;
    const std::string named(field, strnlen(field, kField));
    if (named != recorded)
      return Clobbered{path, named.empty() ? "a DPX file that names no movie" : "written for " + named};
  }
  return std::nullopt;
}

}  // namespace translator
