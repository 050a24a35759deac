// The names of a movie's DPX files from a template (--name): folders under the output folder, then
// the file's name, with fields for the movie ({stem}, {reel}, {parent}) and for the frame ({frame},
// {frame:N} or {frame:0N}, {tc}), and the frame number patterns other tools write: a run of '#' or
// '@' (one digit each, as Flame and Nuke write '#', oiiotool '@') and printf's %0Nd (ffmpeg's
// image2). "{{", "}}" and "%%" stand for the character itself. The default template,
// "{stem}_{frame}" and the extension, gives the names the files have always had.
//
// A template names a sequence only when each frame has a name of its own: it must hold a frame
// number (a timecode label repeats where a movie has no timecode or wraps past midnight), and the
// frame's fields belong to the file's name, not its folders (a movie's files share one folder).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mov2dpx/timecode/timecode.h"

namespace translator {

// A piece of a file's name once the movie's fields are filled in.
struct NamePiece {
  enum class Kind { text, number, timecode };
  Kind kind = Kind::text;
  std::string text;  // Kind::text
  int width = 0;     // Kind::number: at least this many digits, zero-padded
};

// What the movie's fields stand for.
struct MovieNameFields {
  std::string stem;    // the movie's file name without its extension
  std::string reel;    // the reel; the stem when the movie names none
  std::string parent;  // the name of the movie's folder
};

// One movie's names: every file in `folder`, named by the pieces.
class FileNaming {
 public:
  FileNaming() = default;
  FileNaming(std::string folder, std::vector<NamePiece> pieces);

  const std::string& folder() const { return folder_; }
  bool usesTimecode() const;
  // The file's name for a frame number and the frame's timecode label (only read when the
  // template holds {tc}: its digits HHMMSSFF, the label the user sees at any rate).
  std::string name(std::int64_t number, const timecode::Label* label = nullptr) const;
  std::string path(std::int64_t number, const timecode::Label* label = nullptr) const;

  // The name as PREFIX NUMBER SUFFIX when it holds one number field and no timecode (the usual
  // case, which lets the run's register of names compare ranges without listing them).
  struct Numbered {
    std::string prefix;
    std::string suffix;
    int width = 0;
  };
  std::optional<Numbered> numbered() const;

  // The frame number of a file name of this naming's shape (its numbers padded as this naming pads
  // them, every number field the same number, a timecode field eight digits); none for any other
  // name.
  std::optional<std::int64_t> numberOf(std::string_view name) const;

 private:
  std::string folder_;
  std::vector<NamePiece> pieces_;
};

class NameTemplate {
 public:
  // None, with *problem the usage message, for a text that is no template or names no sequence.
  static std::optional<NameTemplate> Parse(const std::string& text, std::string* problem);
  // "{stem}_{frame}" followed by the extension.
  static NameTemplate Default(const std::string& extension);

  const std::string& text() const { return text_; }
  bool usesTimecode() const;

  // The movie's naming under `outputFolder`; {frame} pads to `digits`. A movie's field never adds
  // a folder: a '/' in it becomes '_', as do "." and "..".
  FileNaming forMovie(const std::string& outputFolder, const MovieNameFields& fields, int digits) const;

 private:
  enum class Field { text, stem, reel, parent, number, timecode };
  struct Segment {
    Field field = Field::text;
    std::string text;
    int width = 0;  // Field::number; 0 for --digits
  };
  std::string text_;
  std::vector<Segment> segments_;
};

// The eight digits of a label as {tc} writes them, HHMMSSFF; none for a label whose fields take
// more than two digits (a frame above 99).
std::optional<std::string> TimecodeDigits(const timecode::Label& label);

}  // namespace translator
