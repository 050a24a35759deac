#include "translator/output_claims.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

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

bool OutputClaims::claim(const FramePlan& plan, const std::string& moviePath, std::string* holder, std::string* name) {
  if (plan.count() <= 0) return true;
  Claim c{FolderKey(plan.folder()) + '\0' + plan.stem() + '\0' + plan.extension(), plan.digits(),
          plan.firstNumberInRange(), plan.lastNumberInRange(), moviePath};
  for (const Claim& taken : claims_) {
    std::int64_t number = 0;
    if (taken.key == c.key && SharedNumber(taken.first, taken.last, taken.digits, c.first, c.last, c.digits, &number)) {
      if (holder) *holder = taken.movie;
      if (name) *name = plan.pathForNumber(number);
      return false;
    }
  }
  claims_.push_back(std::move(c));
  return true;
}

}  // namespace translator
