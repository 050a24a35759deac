// A movie whose second video sample lasts 0 (muxers write such samples around edits): every frame
// still gets its own sample's bytes, as ffprobe lists the packets.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fixture_facts.h"
#include "tests/support/hostile_movie.h"
#include "tests/support/test_files.h"
#include "tests/translator/translator_harness.h"
#include "translator/QTToDPXTranslator.h"

namespace {

using trtest::Bytes;

// The fixture with its first track's stts replaced by `entries` (count, delta); the movie atom
// comes after the media data, so no chunk offset moves when it grows.
Bytes WithVideoTimes(const Bytes& movie, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries) {
  Bytes out = movie;
  const std::vector<std::string> path = {"moov", "trak", "mdia", "minf", "stbl", "stts"};
  const auto stts = hostile::findAtom(out, path);
  if (!stts) return {};
  Bytes payload = hostile::fullAtomHead();
  hostile::be32(payload, static_cast<std::uint32_t>(entries.size()));
  for (const auto& [count, delta] : entries) {
    hostile::be32(payload, count);
    hostile::be32(payload, delta);
  }
  const Bytes atom = hostile::atom("stts", payload);
  const std::uint32_t oldSize = hostile::get32At(out, *stts);
  const auto grow = static_cast<std::uint32_t>(atom.size() - oldSize);
  // Every parent is found before any size changes: a grown parent no longer fits the file.
  std::vector<std::size_t> parents;
  for (std::size_t depth = 1; depth < path.size(); ++depth) {
    const auto parent = hostile::findAtom(out, std::vector<std::string>(path.begin(), path.begin() + depth));
    if (!parent || *parent > *stts) return {};
    parents.push_back(*parent);
  }
  for (const std::size_t parent : parents) hostile::put32At(out, parent, hostile::get32At(out, parent) + grow);
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(*stts),
            out.begin() + static_cast<std::ptrdiff_t>(*stts + oldSize));
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(*stts), atom.begin(), atom.end());
  return out;
}

struct Packet {
  std::size_t pos = 0;
  std::size_t size = 0;
};

// The video packets ffprobe lists, in file order.
std::vector<Packet> ProbedPackets(const std::string& path) {
  const auto r = m2dtest::RunCommand("ffprobe -v error -select_streams v:0 -show_entries packet=pos,size -of csv=p=0 " +
                                     m2dtest::ShellQuoted(path));
  EXPECT_EQ(r.status, 0);
  std::vector<Packet> out;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    const auto comma = line.find(',');
    if (comma == std::string::npos) continue;
    // ffprobe names the fields in its own order: size, then pos.
    out.push_back({std::stoul(line.substr(comma + 1)), std::stoul(line.substr(0, comma))});
  }
  return out;
}

TEST(ZeroDurationSample, EveryFrameHoldsItsOwnPacket) {
  const auto dir = trtest::freshDir("zero_duration_sample");
  const Bytes original = m2dtest::ReadFileBytes(moviefacts::FixturePath("r10k_24_tc.mov"));
  ASSERT_FALSE(original.empty());
  const Bytes patched = WithVideoTimes(original, {{1, 512}, {1, 0}, {46, 512}});
  ASSERT_FALSE(patched.empty()) << "no video stts found";
  const std::string moviePath = (dir / "zero_second.mov").string();
  ASSERT_TRUE(hostile::writeFile(moviePath, patched));

  const std::vector<Packet> packets = ProbedPackets(moviePath);
  ASSERT_EQ(packets.size(), 48u);
  m2dtest::LogCapture log;
  QTToDPXTranslator tr;
  tr.translateQtToDpx(moviePath, dir.string(), ".dpx", false, nullptr);
  ASSERT_EQ(tr.error(), 0);
  ASSERT_EQ(tr.filePathsArray().size(), packets.size());
  for (std::size_t k = 0; k < packets.size(); ++k) {
    const Bytes file = m2dtest::ReadFileBytes(tr.filePathsArray()[k]);
    ASSERT_EQ(file.size(), 2048 + packets[k].size) << "frame " << k;
    ASSERT_TRUE(
        std::equal(file.begin() + 2048, file.end(), patched.begin() + static_cast<std::ptrdiff_t>(packets[k].pos)))
        << "frame " << k << " does not hold its own packet";
  }
}

}  // namespace
