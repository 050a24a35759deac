/*
 * Splits and joins '/'-separated paths purely as text, without looking at the file system. The
 * splitting calls first drop trailing slashes, so "/clips/" is treated as "/clips". The extension
 * calls look at the last component only, so a dot in a folder's name is not taken for an
 * extension.
 */
#include "platform/foundation/path.h"

namespace ns {
namespace {
std::string stripTrailingSlashes(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}
}  // namespace

std::string LastPathComponent(const std::string& path) {
  const std::string p = stripTrailingSlashes(path);
  if (p == "/") return p;
  const auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string StringByDeletingLastPathComponent(const std::string& path) {
  const std::string p = stripTrailingSlashes(path);
  if (p == "/") return p;
  const auto slash = p.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  // "/clips//a" is cut to "/clips/" here, so the slash left at the end goes as well.
  return stripTrailingSlashes(p.substr(0, slash));
}

std::string PathExtension(const std::string& path) {
  const std::string last = LastPathComponent(path);
  const auto dot = last.rfind('.');
  // A leading dot marks a hidden name, not an extension.
  if (dot == std::string::npos || dot == 0) return "";
  return last.substr(dot + 1);
}

std::string StringByDeletingPathExtension(const std::string& path) {
  const std::string p = stripTrailingSlashes(path);
  const std::string ext = PathExtension(p);
  if (ext.empty()) {
    // A trailing dot ("a.") is an empty extension and goes too.
    const std::string last = LastPathComponent(p);
    if (last.size() > 1 && last.back() == '.') return p.substr(0, p.size() - 1);
    return p;
  }
  // The 1 is the dot: "/clips/a.mov" keeps 12 - 3 - 1 = 8 characters, "/clips/a".
  return p.substr(0, p.size() - ext.size() - 1);
}

std::string StringByAppendingPathComponent(const std::string& path, const std::string& component) {
  if (path.empty()) return component;
  if (component.empty()) return path;
  std::string left = path;
  while (left.size() > 1 && left.back() == '/') left.pop_back();
  // Slashes are dropped on both sides of the joint, so "/clips//" and "//a" give "/clips/a".
  std::size_t start = 0;
  while (start < component.size() && component[start] == '/') ++start;
  // Appended in place: GCC 12's -Wrestrict misreads "literal" + std::string&& once inlined.
  if (left != "/") left += '/';
  left.append(component, start);
  return left;
}

}  // namespace ns
