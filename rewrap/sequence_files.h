// The files of a numbered image sequence: NAME + a frame number zero-padded to N digits
// (printf's %0Nd, so numbers past N digits simply grow) + an extension, all in one folder. Found from
// the folder (which must hold one such sequence of .dpx files) or from the first file's name (the
// sequence then starts at its number). The files are held as runs of numbers, so that a sequence
// of any length costs the same memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rewrap {

struct NumberRun {
  std::uint64_t first = 0;
  std::uint64_t count = 0;
};

struct SequenceFiles {
  std::string folder;           // "" for the current folder
  std::string prefix;           // the name up to the number
  int digits = 0;               // the number's minimum width
  std::string suffix;           // the extension, as the files spell it
  std::vector<NumberRun> runs;  // in order; more than one only when gaps were allowed

  std::string nameOf(std::uint64_t number) const;  // "clip_00012.dpx"
  std::string pathOf(std::uint64_t number) const;  // folder + "/" + name
  std::uint64_t firstNumber() const { return runs.empty() ? 0 : runs.front().first; }
  std::uint64_t lastNumber() const { return runs.empty() ? 0 : runs.back().first + runs.back().count - 1; }
  std::uint64_t fileCount() const;
  std::string pattern() const;  // "clip_%05d.dpx"
};

// Finds the sequence that `input` names: a folder, or the sequence's first file. A gap in the
// numbers is an error naming the first missing file unless `allowGaps`. False with the reason in
// *problem when there is no such sequence, or more than one in a folder.
bool FindSequence(const std::string& input, bool allowGaps, SequenceFiles* out, std::string* problem);

}  // namespace rewrap
