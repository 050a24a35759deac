/*
 * Goes through a movie's planned output paths in order and stops at the first existing file that
 * cannot be shown to be that movie's. DPX frames are matched by the source name in their header,
 * WAV files by the opening text of their description. A file that cannot be read as its format
 * counts as a clash, not as free to replace.
 */
#include "translator/no_clobber.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "audio/wav_reader.h"
#include "dpx/header_reader.h"
#include "dpx/text_field.h"
#include "platform/foundation/file_descriptor.h"

namespace translator {

std::optional<Clobbered> FindClobberedFile(const FramePlan& plan, std::int64_t numberOffset,
                                           const std::string& sourceName) {
  // As the writer records the name: cut to the field.
  constexpr std::size_t kField = sizeof(DPXImageSourceInfoHeader::sourceFilename);
  // One byte stays free for the terminating null; comparing the uncut name would make a long-named
  // movie refuse its own frames.
  const std::string recorded = sourceName.substr(0, dpx::Utf8PrefixLength(sourceName, kField - 1));
  for (std::int32_t i = 0; i < plan.count(); ++i) {
    const std::string path = plan.pathForNumber(plan.at(plan.first() + i).number + numberOffset);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;  // nothing to replace
    // lstat does not follow links, so a symbolic link is refused here even when it points to a DPX
    // file.
    if (!S_ISREG(st.st_mode)) return Clobbered{path, "not a regular file"};
    dpx::HeaderReading reading;
    std::string problem;
    if (!dpx::ReadHeaderFile(path, &reading, &problem)) return Clobbered{path, "not a DPX file"};
    const char* field = reading.header.sourceInfo.sourceFilename;
    // A field filled to its last byte has no null, so the length is bounded by the field.
    const std::string named(field, strnlen(field, kField));
    if (named != recorded)
      return Clobbered{path, named.empty() ? "a DPX file that names no movie" : "written for " + named};
  }
  return std::nullopt;
}

namespace {

constexpr const char* kSoundTrack = " sound track ";
constexpr std::size_t kDescriptionField = 256;  // bext keeps no more of it

}  // namespace

std::string WavDescriptionStart(const std::string& sourceName) { return sourceName + kSoundTrack; }

std::optional<Clobbered> FindClobberedWav(const std::vector<std::string>& paths, const std::string& sourceName) {
  // A long name runs past what bext keeps: as much of it as was kept.
  const std::string mine = WavDescriptionStart(sourceName).substr(0, kDescriptionField);
  for (const std::string& path : paths) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;  // nothing to replace
    if (!S_ISREG(st.st_mode)) return Clobbered{path, "not a regular file"};
    const ns::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const std::optional<std::string> description =
        fd.get() < 0 ? std::nullopt : audio::ReadWavDescription(fd.get(), static_cast<std::uint64_t>(st.st_size));
    if (!description) return Clobbered{path, "not a WAV file"};
    if (description->compare(0, mine.size(), mine) == 0) continue;
    // The last match is taken, so a movie name containing the marker stays whole: "a sound track
    // b.mov sound track 1" gives "a sound track b.mov".
    const std::size_t named = description->rfind(kSoundTrack);
    if (named == std::string::npos || named == 0) return Clobbered{path, "a WAV file that names no movie"};
    return Clobbered{path, "written for " + description->substr(0, named)};
  }
  return std::nullopt;
}

}  // namespace translator
