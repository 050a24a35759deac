// The owned descriptor and the whole read at an offset: a range inside the file is read whole, one
// that runs past its end is a failure that says so (ENODATA), and the descriptor is closed with
// its owner.
#include "platform/foundation/file_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <numeric>
#include <vector>

#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(FileDescriptor, ReadsWholeRangesAndClosesWithItsOwner) {
  const auto path = m2dtest::FreshDir("foundation", "file_descriptor") / "bytes";
  Bytes bytes(10000);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{7});
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

  int fd = -1;
  {
    const ns::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    fd = file.get();
    ASSERT_GE(fd, 0);
    Bytes got(4000, 0);
    ASSERT_TRUE(ns::ReadFullyAt(fd, 5000, got.data(), got.size()));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 5000));
    EXPECT_TRUE(ns::ReadFullyAt(fd, 0, got.data(), 0));

    errno = 0;
    EXPECT_FALSE(ns::ReadFullyAt(fd, 9000, got.data(), 1001));
    EXPECT_EQ(errno, ENODATA);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 1000, bytes.begin() + 9000));  // what there was
  }
  errno = 0;
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
  Bytes one(1);
  EXPECT_FALSE(ns::ReadFullyAt(fd, 0, one.data(), 1));
  EXPECT_EQ(errno, EBADF);

  const ns::FileDescriptor missing(::open((path.string() + ".missing").c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_LT(missing.get(), 0);
}

}  // namespace
