/*
 * Keeps a creator code as four bytes, most significant first, in an extended attribute of the
 * movie file, with 0 meaning none both when writing and reading. The commit helper sets it through
 * the open descriptor before the file is put under its name.
 */
#include "platform/quicktime/storage/creator_attribute.h"

#include <sys/xattr.h>

#include <array>

#include "platform/quicktime/storage/whole_file.h"

namespace qt::engine {

void SetCreatorAttribute(int fd, OSType creator) {
  if (creator == 0 || fd < 0) return;
  const std::array<char, 4> code = {static_cast<char>(creator >> 24), static_cast<char>(creator >> 16),
                                    static_cast<char>(creator >> 8), static_cast<char>(creator)};
  // ENOTSUP (no user attributes here), EPERM, ENOSPC...: the movie is complete without it.
  (void)::fsetxattr(fd, kCreatorAttribute, code.data(), code.size(), 0);
}

OSType GetCreatorAttribute(const std::string& path) {
  std::array<unsigned char, 4> code{};
  // A value of another length reads as 0; one longer than 4 bytes makes getxattr fail with ERANGE.
  if (::getxattr(path.c_str(), kCreatorAttribute, code.data(), code.size()) != 4) return 0;
  return (OSType{code[0]} << 24) | (OSType{code[1]} << 16) | (OSType{code[2]} << 8) | code[3];
}

Status CommitWithCreator(ns::WholeFileWriter& written, OSType creator) {
  SetCreatorAttribute(written.fd(), creator);
  return Commit(written);
}

}  // namespace qt::engine
