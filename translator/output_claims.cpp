#include "translator/output_claims.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/foundation/path.h"

namespace translator {
namespace {

// One key for every spelling of a folder ("out", "./out/", a link to it); a folder not made yet
// resolves as far as it exists.
std::string FolderKey(const std::string& folder) {
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(folder.empty() ? "." : folder, ec);
  return ec ? folder : resolved.lexically_normal().string();
}

std::int64_t PowerOfTen(int n) {
  std::int64_t p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// The first number of both ranges whose names are the same text. With equal widths that is any
// shared number; with different widths only numbers that fill the wider one without padding.
bool SharedNumber(std::int64_t aFirst, std::int64_t aLast, int aDigits, std::int64_t bFirst, std::int64_t bLast,
                  int bDigits, std::int64_t* shared) {
  std::int64_t from = std::max(aFirst, bFirst);
  const std::int64_t to = std::min(aLast, bLast);
  if (aDigits != bDigits) from = std::max(from, PowerOfTen(std::max(aDigits, bDigits) - 1));
  if (from > to) return false;
  *shared = from;
  return true;
}

}  // namespace

bool OutputClaims::Claim::holds(const std::string& name) const {
  if (!numbered) return names.count(name) != 0;
  const FileNaming shape("", {{NamePiece::Kind::text, numbered->prefix, 0},
                              {NamePiece::Kind::number, "", numbered->width},
                              {NamePiece::Kind::text, numbered->suffix, 0}});
  const std::optional<std::int64_t> number = shape.numberOf(name);
  return number && *number >= first && *number <= last;
}

bool OutputClaims::Claim::holds(const std::string& inFolder, const std::string& name) const {
  if (inFolder == folder && holds(name)) return true;
  return std::find(besides.begin(), besides.end(), std::make_pair(inFolder, name)) != besides.end();
}

bool OutputClaims::claim(const FramePlan& plan, const std::string& moviePath, std::string* holder, std::string* name,
                         const std::vector<std::string>& besides) {
  if (plan.count() <= 0) return true;
  Claim c{FolderKey(plan.folder()), plan.naming().numbered(), plan.firstNumberInRange(), plan.lastNumberInRange(),
          {}, moviePath, {}};
  for (const std::string& path : besides)
    c.besides.emplace_back(FolderKey(ns::StringByDeletingLastPathComponent(path)), ns::LastPathComponent(path));
  if (!c.numbered) {
    for (std::int32_t i = 0; i < plan.count(); ++i)
      c.names.insert(ns::LastPathComponent(plan.pathAt(plan.first() + i)));
  }
  auto refuse = [&](const Claim& taken, const std::string& path) {
    if (holder) *holder = taken.movie;
    if (name) *name = path;
    return false;
  };
  for (const Claim& taken : claims_) {
    if (taken.folder != c.folder) continue;
    std::int64_t number = 0;
    if (taken.numbered && c.numbered) {
      if (taken.numbered->prefix == c.numbered->prefix && taken.numbered->suffix == c.numbered->suffix &&
          SharedNumber(taken.first, taken.last, taken.numbered->width, c.first, c.last, c.numbered->width, &number))
        return refuse(taken, plan.pathForNumber(number));
      continue;
    }
    // Name by name, in frame order, so that the first name shared is told.
    for (std::int32_t i = 0; i < plan.count(); ++i) {
      const std::string path = plan.pathAt(plan.first() + i);
      if (taken.holds(ns::LastPathComponent(path))) return refuse(taken, path);
    }
  }
  // The files beside the frames, against every file taken (and the frames against those taken
  // beside other frames): two movies of one stem whose frames are kept apart still share them.
  for (const Claim& taken : claims_) {
    for (std::size_t k = 0; k < besides.size(); ++k)
      if (taken.holds(c.besides[k].first, c.besides[k].second)) return refuse(taken, besides[k]);
    for (const auto& [folder, file] : taken.besides)
      if (c.holds(folder, file)) return refuse(taken, ns::StringByAppendingPathComponent(plan.folder(), file));
  }
  claims_.push_back(std::move(c));
  return true;
}

}  // namespace translator
