// The first argument of mov2dpx as a command: the subcommands' names, and whether a word that names
// none of them was meant as one. A misspelt subcommand must never be taken for a movie to convert
// (`mov2dpx verfiy card/A001.mov` would write the card's frames beside it).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace cli {

// A first operand that is no existing path and looks like a word (no '/', no '.', no leading '-'):
// a command the user meant, not a movie.
bool LooksLikeACommand(const std::string& operand);

// The name among names closest to word by edit distance, when it is close enough to be a slip
// (at most two letters changed, added, dropped or swapped); none otherwise.
std::optional<std::string_view> ClosestName(std::string_view word, std::span<const std::string_view> names);

}  // namespace cli
