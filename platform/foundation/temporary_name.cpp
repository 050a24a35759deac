#include "platform/foundation/temporary_name.h"

#include <cstdint>
#include <cstdio>
#include <random>

#include "platform/foundation/path.h"

namespace ns {
namespace {
// Room for the dot, the suffix "." + 12 hex digits + ".tmp" and more within NAME_MAX (255).
constexpr std::size_t kStemMax = 200;

// A random_device costs microseconds to open and read; once per thread is enough.
std::mt19937_64& threadGenerator() {
  thread_local std::mt19937_64 generator = [] {
    std::random_device seed;
    return std::mt19937_64((std::uint64_t{seed()} << 32) ^ seed());
  }();
  return generator;
}
}  // namespace

TemporaryNamesBeside::TemporaryNamesBeside(const std::string& path) {
  const std::string folder = StringByDeletingLastPathComponent(path);
  std::string name(1, '.');  // built in place, as in path.cpp, for GCC 12's -Wrestrict
  name.append(LastPathComponent(path), 0, kStemMax);
  name += '.';
  prefix_ = StringByAppendingPathComponent(folder.empty() ? "." : folder, name);
}

std::string TemporaryNamesBeside::next() {
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "%012llx.tmp",
                static_cast<unsigned long long>(threadGenerator()() & 0xFFFFFFFFFFFFull));
  return prefix_ + suffix;
}

}  // namespace ns
