/*
 * Parses a name template into segments, fills in one movie's fields, and then writes file names or
 * reads frame numbers back out of them. NameTemplate::Parse checks the rules that forMovie depends
 * on, above all that no frame field stands before a '/'. forMovie turns the segments into a folder
 * and a list of pieces held by a FileNaming. name() writes those pieces and Match reads them back,
 * so both must keep to the same padding and the same eight timecode digits.
 */
#include "translator/name_template.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <utility>

#include "platform/foundation/path.h"
#include "translator/frame_plan.h"

namespace translator {
namespace {

constexpr const char* kFieldList = "{stem}, {reel}, {parent}, {frame}, {frame:N}, {tc}, a run of # or @, or %0Nd";

// False for empty text, so "{frame:}" is turned away before its width would be converted.
bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A movie's field is text within one folder level: it never makes a folder of its own.
std::string WithinOneFolder(std::string value) {
  std::replace(value.begin(), value.end(), '/', '_');
  // A zero byte would end the path early wherever it is passed on as a C string.
  std::replace(value.begin(), value.end(), '\0', '_');
  if (value == "." || value == "..") value = "_";
  return value;
}

// The width is a minimum: 7 at width 4 gives "0007", while 12345 stays "12345". A minus sign
// counts towards the width.
std::string Padded(std::int64_t number, int width) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%0*" PRId64, width, number);
  return digits;
}

// Joins neighbouring text, so a stem "clip" followed by "_" is one piece "clip_". Empty text adds
// no piece.
void AppendText(std::vector<NamePiece>* pieces, const std::string& text) {
  if (text.empty()) return;
  if (!pieces->empty() && pieces->back().kind == NamePiece::Kind::text) {
    pieces->back().text += text;
  } else {
    pieces->push_back({NamePiece::Kind::text, text, 0});
  }
}

// Matches name[pos..] against pieces[i..]; the number fields must all read one number.
bool Match(const std::vector<NamePiece>& pieces, std::size_t i, std::string_view name, std::size_t pos,
           std::optional<std::int64_t>* number) {
  // A match must use up the whole name; leftover characters make it fail.
  if (i == pieces.size()) return pos == name.size();
  const NamePiece& p = pieces[i];
  const std::string_view rest = name.substr(pos);
  switch (p.kind) {
    case NamePiece::Kind::text:
      // The comparison succeeds only when the whole text is there, so pos never passes the end of
      // the name and the next substr stays valid.
      return rest.substr(0, p.text.size()) == p.text && Match(pieces, i + 1, name, pos + p.text.size(), number);
    case NamePiece::Kind::timecode:
      // Only the count of digits is checked, not their ranges: 99999999 passes as a timecode.
      return rest.size() >= 8 && AllDigits(rest.substr(0, 8)) && Match(pieces, i + 1, name, pos + 8, number);
    case NamePiece::Kind::number: {
      std::size_t run = 0;
      while (run < rest.size() && rest[run] >= '0' && rest[run] <= '9') ++run;
      // Tries the longest run first and then shorter ones, as digits may belong to the text that
      // follows. With width 4 and the text "2.dpx" after it, "12342.dpx" first tries 12342, fails
      // on the text, and then succeeds with 1234.
      for (std::size_t len = std::min<std::size_t>(run, kMaxDigits); len >= 1; --len) {
        const std::string_view digits = rest.substr(0, len);
        std::int64_t value = 0;
        std::from_chars(digits.data(), digits.data() + len, value);
        // Only the padding this naming writes: 0007 at four digits, not 007 or 00007.
        if (Padded(value, p.width) != digits || (*number && **number != value)) continue;
        // Kept so that a failed try can be undone; otherwise its value would bind the shorter
        // tries that follow.
        const std::optional<std::int64_t> before = *number;
        *number = value;
        if (Match(pieces, i + 1, name, pos + len, number)) return true;
        *number = before;
      }
      return false;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> TimecodeDigits(const timecode::Label& label) {
  const int fields[4] = {label.hours, label.minutes, label.seconds, label.frames};
  std::string text;
  for (const int f : fields) {
    // Two digits per field keep the result at exactly eight, the length Match steps over.
    // 01:02:03:04 gives "01020304".
    if (f < 0 || f > 99) return std::nullopt;
    text += static_cast<char>('0' + f / 10);
    text += static_cast<char>('0' + f % 10);
  }
  return text;
}

FileNaming::FileNaming(std::string folder, std::vector<NamePiece> pieces)
    : folder_(std::move(folder)), pieces_(std::move(pieces)) {}

bool FileNaming::usesTimecode() const {
  return std::any_of(pieces_.begin(), pieces_.end(),
                     [](const NamePiece& p) { return p.kind == NamePiece::Kind::timecode; });
}

std::string FileNaming::name(std::int64_t number, const timecode::Label* label) const {
  std::string out;
  for (const NamePiece& p : pieces_) {
    switch (p.kind) {
      case NamePiece::Kind::text:
        out += p.text;
        break;
      case NamePiece::Kind::number:
        out += Padded(number, p.width);
        break;
      case NamePiece::Kind::timecode:
        // A frame without a label is never planned; the digits keep the name's shape regardless.
        out += (label ? TimecodeDigits(*label) : std::nullopt).value_or("00000000");
        break;
    }
  }
  return out;
}

std::string FileNaming::path(std::int64_t number, const timecode::Label* label) const {
  return ns::StringByAppendingPathComponent(folder_, name(number, label));
}

// Splits the pieces around the number: "clip_", a number of width 4 and ".dpx" give that prefix,
// suffix and width. Text after the first number goes to the suffix, which is correct only for a
// single number, hence the count check at the end.
std::optional<FileNaming::Numbered> FileNaming::numbered() const {
  Numbered n;
  int numbers = 0;
  for (const NamePiece& p : pieces_) {
    if (p.kind == NamePiece::Kind::timecode) return std::nullopt;
    if (p.kind == NamePiece::Kind::number) {
      ++numbers;
      n.width = p.width;
    } else {
      (numbers == 0 ? n.prefix : n.suffix) += p.text;
    }
  }
  if (numbers != 1) return std::nullopt;
  return n;
}

// Takes the file name alone, without its folder. A naming without a number field gives none even
// when the text matches.
std::optional<std::int64_t> FileNaming::numberOf(std::string_view name) const {
  std::optional<std::int64_t> number;
  if (!Match(pieces_, 0, name, 0, &number)) return std::nullopt;
  return number;
}

// Scans the text once into segments, then checks the name as a whole. *problem is written only on
// failure.
std::optional<NameTemplate> NameTemplate::Parse(const std::string& text, std::string* problem) {
  auto fail = [&](const std::string& why) {
    *problem = "--name '" + text + "': " + why;
    return std::nullopt;
  };
  NameTemplate t;
  t.text_ = text;
  auto addText = [&](std::string_view s) {
    if (!t.segments_.empty() && t.segments_.back().field == Field::text) {
      t.segments_.back().text += s;
    } else {
      t.segments_.push_back({Field::text, std::string(s), 0});
    }
  };
  auto addNumber = [&](int width) -> bool {
    // Refusing here covers the three ways to give a width: {frame:N}, a run of # or @, and %0Nd.
    if (width > kMaxDigits) return false;
    t.segments_.push_back({Field::number, "", width});
    return true;
  };
  const std::string tooWide = "a frame number pads to at most " + std::to_string(kMaxDigits) + " digits";
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    // Doubled braces are tested before single ones, so "{{frame}}" becomes the plain text
    // "{frame}" and not a field.
    if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
      addText("{");
      i += 2;
    } else if (c == '}' && i + 1 < text.size() && text[i + 1] == '}') {
      addText("}");
      i += 2;
    } else if (c == '}') {
      return fail("a '}' without its '{' (write }} for the character)");
    } else if (c == '{') {
      const std::size_t close = text.find('}', i);
      if (close == std::string::npos) return fail("a '{' without its '}' (write {{ for the character)");
      const std::string field = text.substr(i + 1, close - i - 1);
      if (field == "stem") {
        t.segments_.push_back({Field::stem, "", 0});
      } else if (field == "reel") {
        t.segments_.push_back({Field::reel, "", 0});
      } else if (field == "parent") {
        t.segments_.push_back({Field::parent, "", 0});
      } else if (field == "tc") {
        t.segments_.push_back({Field::timecode, "", 0});
      } else if (field == "frame") {
        // Width 0 leaves the padding to the `digits` passed to forMovie.
        t.segments_.push_back({Field::number, "", 0});
      } else if (field.rfind("frame:", 0) == 0 && AllDigits(field.substr(6)) && field.size() <= 9) {
        const int width = std::stoi(field.substr(6));
        if (width < 1) return fail("{frame:N} wants N from 1 to " + std::to_string(kMaxDigits));
        if (!addNumber(width)) return fail(tooWide);
      } else {
        return fail("unknown field {" + field + "}; the fields are " + kFieldList);
      }
      i = close + 1;
    } else if (c == '#' || c == '@') {
      // Counts only the same character: "####" is one field of width 4, while "##@@" is two fields
      // of width 2.
      std::size_t run = 0;
      while (i + run < text.size() && text[i + run] == c) ++run;
      // Capped one above the limit, so a very long run still fits an int and is still refused as
      // too wide.
      if (!addNumber(static_cast<int>(std::min<std::size_t>(run, kMaxDigits + 1)))) return fail(tooWide);
      i += run;
    } else if (c == '%') {
      if (i + 1 < text.size() && text[i + 1] == '%') {
        addText("%");
        i += 2;
        continue;
      }
      std::size_t j = i + 1;
      while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
      // At most three digits may stand between '%' and 'd', which keeps the conversion below
      // within an int.
      if (j >= text.size() || text[j] != 'd' || j - i - 1 > 3)
        return fail("the one printf pattern is %0Nd (or %d); write %% for the character");
      // "%04d" gives 4 and "%d" gives 1. "%0d" converts to 0 and is raised to 1, because 0 would
      // mean the default padding.
      const int width = j > i + 1 ? std::stoi(text.substr(i + 1, j - i - 1)) : 1;
      if (!addNumber(std::max(width, 1))) return fail(tooWide);
      i = j + 1;
    } else {
      addText(std::string_view(&text[i], 1));
      ++i;
    }
  }

  // Must come before the next checks, as front() and back() need at least one character.
  if (text.empty()) return fail("an empty name");
  if (text.front() == '/') return fail("the name is relative to the output folder; it may not start with '/'");
  if (text.back() == '/' || text.find("//") != std::string::npos) return fail("a folder without a name");
  bool number = false;
  // Separate from `number` because a timecode counts for the folder rule but does not satisfy the
  // need for a number. A '/' after either field would place it in a folder: "{parent}/{frame}"
  // passes, "{frame}/{stem}" fails.
  bool frameFieldSeen = false;
  for (const Segment& s : t.segments_) {
    if (s.field == Field::number) number = true;
    if (s.field == Field::number || s.field == Field::timecode) frameFieldSeen = true;
    if (s.field == Field::text && frameFieldSeen && s.text.find('/') != std::string::npos)
      return fail("the frame's fields belong in the file's name, not in its folders");
  }
  if (!number) {
    return fail("no frame number ({frame}, #, %0Nd), so frames would share a name");
  }
  return t;
}

// Builds the segments directly, so a brace or '%' in the extension is plain text and not parsed.
// The stem "clip" with ".dpx" and four digits names frame 7 "clip_0007.dpx".
NameTemplate NameTemplate::Default(const std::string& extension) {
  NameTemplate t;
  t.text_ = "{stem}_{frame}" + extension;
  t.segments_ = {{Field::stem, "", 0}, {Field::text, "_", 0}, {Field::number, "", 0}};
  if (!extension.empty()) t.segments_.push_back({Field::text, extension, 0});
  return t;
}

bool NameTemplate::usesTimecode() const {
  return std::any_of(segments_.begin(), segments_.end(), [](const Segment& s) { return s.field == Field::timecode; });
}

FileNaming NameTemplate::forMovie(const std::string& outputFolder, const MovieNameFields& fields, int digits) const {
  std::vector<NamePiece> all;
  for (const Segment& s : segments_) {
    switch (s.field) {
      case Field::text:
        // The template's own text goes in unchanged, since its '/' does make folders; the movie's
        // fields below are cleaned first.
        AppendText(&all, s.text);
        break;
      case Field::stem:
        AppendText(&all, WithinOneFolder(fields.stem));
        break;
      case Field::reel:
        AppendText(&all, WithinOneFolder(fields.reel));
        break;
      case Field::parent:
        AppendText(&all, WithinOneFolder(fields.parent));
        break;
      case Field::number:
        // A width in the template wins over `digits`, which is held between 1 and kMaxDigits.
        all.push_back({NamePiece::Kind::number, "", s.width > 0 ? s.width : std::clamp(digits, 1, kMaxDigits)});
        break;
      case Field::timecode:
        all.push_back({NamePiece::Kind::timecode, "", 0});
        break;
    }
  }
  // The template's folders are text before its last '/'; no frame field lies there.
  std::size_t last = all.size();
  for (std::size_t k = 0; k < all.size(); ++k) {
    if (all[k].kind == NamePiece::Kind::text && all[k].text.find('/') != std::string::npos) last = k;
  }
  // No '/' was found, so the files lie directly in the output folder.
  if (last == all.size()) return FileNaming(outputFolder, std::move(all));
  std::string folders;
  // The pieces before `last` hold text only, as Parse refuses a frame field ahead of a '/', so
  // joining their text loses nothing.
  for (std::size_t k = 0; k < last; ++k) folders += all[k].text;
  // Splits at the last '/': "day1/clip_" gives the folder "day1" and a name that starts with
  // "clip_".
  const std::size_t slash = all[last].text.rfind('/');
  folders += all[last].text.substr(0, slash);
  std::vector<NamePiece> name;
  // Nothing follows the slash in "shots/{frame}.dpx"; AppendText then adds no piece and the name
  // starts with its number.
  AppendText(&name, all[last].text.substr(slash + 1));
  name.insert(name.end(), all.begin() + static_cast<std::ptrdiff_t>(last) + 1, all.end());
  return FileNaming(ns::StringByAppendingPathComponent(outputFolder, folders), std::move(name));
}

}  // namespace translator
