/*
 * Turns the true-or-false results of a WholeFileWriter into Status values, building failures from
 * errno, so nothing that could change errno may come between a failed call and its check.
 */
#include "platform/quicktime/storage/whole_file.h"

#include <cerrno>

namespace qt::engine {
namespace {

Status failed(const std::string& path) {
  return FailFromErrno(errno, Error::writeFailed, path);
}

}  // namespace

Status OpenWholeFile(ns::WholeFileWriter& out, const std::string& path) { return out.open(path) ? Ok() : failed(path); }

Status Append(ns::WholeFileWriter& out, std::span<const std::uint8_t> bytes) {
  return out.append(bytes) ? Ok() : failed(out.path());
}

Status AppendCopy(ns::WholeFileWriter& out, const File& from, std::uint64_t offset, std::uint64_t size) {
  if (out.appendCopy(from.fd(), offset, size)) return Ok();
  // ENODATA is taken to mean the source ended before `size` bytes were copied, so the error names
  // the source; any other errno is reported against the output.
  if (errno == ENODATA) return Fail(Error::readFailed, from.path(), "unexpected end of file");
  return failed(out.path());
}

Status Commit(ns::WholeFileWriter& out) { return out.commit() ? Ok() : failed(out.path()); }

}  // namespace qt::engine
