/*
 * Judges whether a first operand was meant as a command and finds the listed name nearest to it,
 * scoring each name with a table of edit distances.
 */
#include "cli/command_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace cli {

bool LooksLikeACommand(const std::string& operand) {
  if (operand.empty() || operand[0] == '-') return false;
  if (operand.find_first_of("/.") != std::string::npos) return false;
  struct stat st {};
  // lstat does not follow links, so a symbolic link whose target is gone still counts as a path.
  return ::lstat(operand.c_str(), &st) != 0;
}

namespace {

// Optimal string alignment distance: a swap of two neighbouring letters ("verfiy") counts as one.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Against "verify", "verfiy" costs 2 by substitutions, but 1 from the cell before the
      // swapped pair.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::optional<std::string_view> ClosestName(std::string_view word, std::span<const std::string_view> names) {
  std::optional<std::string_view> best;
  std::size_t bestDistance = 3;  // more than two edits is another word, not a slip
  for (const std::string_view name : names) {
    const std::size_t d = editDistance(word, name);
    // Strictly nearer, so of two names at the same distance the earlier one stays.
    if (d < bestDistance) {
      best = name;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace cli
