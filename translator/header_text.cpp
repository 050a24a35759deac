/*
 * Checks the texts a user gives for DPX header fields and writes them into a header. Settings are
 * parsed one at a time into a HeaderText and a separate reel, with a table of fields supplying
 * names, limits and destinations; problems come back as a message, and an empty string means
 * success. The accepted values are written later by WriteHeaderText, which does not check them
 * again. Two numeric fields, the frame position and the sequence length, share one rule for values
 * that do not fit 32 bits.
 */
#include "translator/header_text.h"

#include <algorithm>
#include <cctype>

#include "dpx/text_field.h"

namespace translator {
namespace {

// A text field's name, its offset, and its size (one byte of it is the closing NUL).
struct TextField {
  const char* name;
  // Serves the messages; the writing goes through the struct's own fields.
  std::size_t offset;
  std::size_t size;
  std::optional<std::string> HeaderText::*member;  // null for the reel
};
// The reel's entry must stay last, because ReelProblem picks it by that place.
constexpr TextField kTextFields[] = {
    {"project", 260, sizeof(DPXFileInfoHeader::projectName), &HeaderText::project},
    {"copyright", 460, sizeof(DPXFileInfoHeader::copyright), &HeaderText::copyright},
    {"slate", 1764, sizeof(DPXFilmInfoHeader::slate), &HeaderText::slate},
    {"frame-id", 1732, sizeof(DPXFilmInfoHeader::frameID), &HeaderText::frameId},
    {"input-device", 1556, sizeof(DPXImageSourceInfoHeader::inputDeviceName), nullptr},
};

// Returns an empty string when the value fits. An empty value passes too. Bytes above 0x7E fail
// whether char is signed or not: as negative numbers they fall below 0x20.
std::string TextProblem(const TextField& f, const std::string& value) {
  const std::string what = std::string(f.name) + " (offset " + std::to_string(f.offset) + ", room for " +
                           std::to_string(f.size - 1) + " characters)";
  if (value.size() > f.size - 1)
    return "--set " + std::string(f.name) + ": " + std::to_string(value.size()) + " characters do not fit " + what;
  if (!std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c <= 0x7E; }))
    return "--set " + std::string(f.name) + ": only printable ASCII goes into " + what;
  return {};
}

}  // namespace

std::string ReelProblem(const std::string& reel) {
  std::string problem = TextProblem(kTextFields[std::size(kTextFields) - 1], reel);
  // The check words its message for --set, so everything before the first colon is replaced:
  // "--set input-device: 40 characters..." becomes "--reel: 40 characters...".
  if (!problem.empty()) problem = "--reel" + problem.substr(problem.find(':'));
  return problem;
}

// Changes `text` or `reel` only once the value has passed its check, so a refused setting leaves
// both as they were. Given twice, a field keeps the later value.
std::string ApplyHeaderSetting(const std::string& setting, HeaderText* text, std::optional<std::string>* reel) {
  // Splits at the first '=', so the value may contain more of them.
  const auto eq = setting.find('=');
  const std::string field = setting.substr(0, eq);
  std::string known;
  for (const TextField& f : kTextFields) known += std::string(f.name) + ", ";
  known += "user-bits";
  if (eq == std::string::npos) return "--set wants FIELD=VALUE (FIELD: " + known + "), not '" + setting + "'";
  const std::string value = setting.substr(eq + 1);
  if (field == "user-bits") {
    if (value.size() != 8 || !std::all_of(value.begin(), value.end(), [](char c) { return std::isxdigit(c) != 0; }))
      return "--set user-bits: 8 hex digits go into user-bits (offset 1924, 32 bits), not '" + value + "'";
    // Eight hex digits reach at most FFFFFFFF, so the cast to 32 bits loses nothing.
    text->userBits = static_cast<std::uint32_t>(std::stoul(value, nullptr, 16));
    return {};
  }
  for (const TextField& f : kTextFields) {
    if (field != f.name) continue;
    if (std::string problem = TextProblem(f, value); !problem.empty()) return problem;
    if (f.member) {
      text->*(f.member) = value;
    } else {
      *reel = value;
    }
    return {};
  }
  return "--set: unknown field '" + field + "' (the fields: " + known + ")";
}

// An absent value leaves the field as the header already has it, while an empty one blanks it.
void WriteHeaderText(DPXHeader& h, const std::optional<std::string>& reel, const HeaderText& text) {
  if (reel) {
    std::fill(std::begin(h.sourceInfo.inputDeviceName), std::end(h.sourceInfo.inputDeviceName), '\0');
    dpx::CopyDPXText(h.sourceInfo.inputDeviceName, *reel);
  }
  auto put = [](char* field, std::size_t size, const std::optional<std::string>& value) {
    if (!value) return;
    // Clearing first keeps the tail of a longer earlier text from showing behind a shorter new
    // one.
    std::fill(field, field + size, '\0');
    dpx::CopyDPXText(field, size, *value);
  };
  put(h.fileInfo.projectName, sizeof h.fileInfo.projectName, text.project);
  put(h.fileInfo.copyright, sizeof h.fileInfo.copyright, text.copyright);
  put(h.filmInfo.slate, sizeof h.filmInfo.slate, text.slate);
  put(h.filmInfo.frameID, sizeof h.filmInfo.frameID, text.frameId);
  if (text.userBits) h.videoInfo.userBits = *text.userBits;
}

// A reel given by the caller counts even for a plain header; the movie's own name is used only for
// the other kinds.
std::optional<std::string> HeaderReelOf(MyMovie* movie, const std::optional<std::string>& given, bool plainHeader) {
  if (given) return given;
  if (plainHeader || movie == nullptr) return std::nullopt;
  return movie->reelName();
}

// File numbers are 64-bit and may start far above 32 bits. 4294967294 is the last one stored as it
// is; negative or larger numbers become all bits set, DPX's mark for an undefined value.
DPX_U32 FramePositionOf(std::int64_t number) {
  return number >= 0 && number < 0xFFFFFFFF ? static_cast<DPX_U32>(number) : 0xFFFFFFFF;
}

void WriteSequenceLength(DPXHeader& h, std::int64_t length) {
  h.filmInfo.sequenceLength = length >= 0 && length < 0xFFFFFFFF ? static_cast<DPX_U32>(length) : 0xFFFFFFFF;
}

}  // namespace translator
