// The whole-file writer against a system that takes less than asked or fails late: writes cut short
// at every few hundred bytes still give the file exactly its bytes, in order, across gathered
// pieces; a close that fails (as NFS and full disks report late) fails the commit, and neither the
// name nor a temporary file is left, and a file already under the name stays as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/foundation/whole_file_writer.h"
#include "tests/platform/injected_faults/system_call_faults.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  return names;
}

TEST(WholeFileWriterFaults, ShortWritesAreResumedWhereTheyStopped) {
  const fs::path dir = m2dtest::FreshDir("injected_faults", "short_writes");
  // A header, a payload, pieces of one byte and an empty one: cuts fall inside pieces, at their
  // edges, and across many of them in one call.
  const Bytes header = m2dtest::RandomBytes(2048, 1);
  const Bytes payload = m2dtest::RandomBytes(30000, 2);
  const Bytes one = {0x42};
  const Bytes none;
  const std::span<const std::uint8_t> pieces[] = {header, one, none, payload, one, header};
  Bytes expected;
  for (const auto& p : pieces) expected.insert(expected.end(), p.begin(), p.end());
  const Bytes more = m2dtest::RandomBytes(5000, 3);
  expected.insert(expected.end(), more.begin(), more.end());

  for (const std::size_t most : {1u, 777u, 2048u, 4096u}) {
    SCOPED_TRACE(most);
    const fs::path target = dir / ("file_" + std::to_string(most));
    const faults::Scope armed({.folder = dir.string(), .mostPerWrite = most});
    ns::WholeFileWriter w;
    ASSERT_TRUE(w.open(target.string())) << std::strerror(errno);
    ASSERT_TRUE(w.append(std::span<const std::span<const std::uint8_t>>(pieces))) << std::strerror(errno);
    ASSERT_TRUE(w.append(more)) << std::strerror(errno);
    EXPECT_EQ(w.size(), expected.size());
    ASSERT_TRUE(w.commit()) << std::strerror(errno);
    EXPECT_GT(faults::ShortWrites(), 0u) << "no write was cut short: the fault did not reach the writer";
    EXPECT_EQ(m2dtest::ReadFileBytes(target), expected);
  }
}

TEST(WholeFileWriterFaults, AFailingCloseFailsTheCommitAndLeavesNothing) {
  const fs::path dir = m2dtest::FreshDir("injected_faults", "failing_close");
  const Bytes bytes = m2dtest::RandomBytes(10000, 4);
  const Bytes earlier = m2dtest::RandomBytes(300, 5);
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over an earlier file" : "a new file");
    const fs::path target = dir / (existing ? "replaced.dpx" : "new.dpx");
    if (existing) {
      const std::span<const std::uint8_t> old[] = {earlier};
      ASSERT_TRUE(ns::WriteWholeFile(target.string(), old));
    }
    {
      const faults::Scope armed({.folder = dir.string(), .failCloses = 1});
      ns::WholeFileWriter w;
      ASSERT_TRUE(w.open(target.string())) << std::strerror(errno);
      ASSERT_TRUE(w.append(bytes));
      errno = 0;
      EXPECT_FALSE(w.commit()) << "a commit whose close failed said the file was whole";
      EXPECT_EQ(errno, EIO);
      EXPECT_EQ(faults::FailedCloses(), 1);
    }
    if (existing) {
      EXPECT_EQ(m2dtest::ReadFileBytes(target), earlier) << "the earlier file was replaced";
    } else {
      EXPECT_FALSE(fs::exists(target)) << "a file whose close failed is under its name";
    }
  }
  EXPECT_EQ(Names(dir), std::vector<std::string>{"replaced.dpx"}) << "a temporary file was left behind";
}

}  // namespace
