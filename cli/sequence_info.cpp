/*
 * Tells a DPX sequence from a movie and prints what to-movie would make of it. The description
 * goes through the rewrap's own planning and then its check of the sequence, so it rests on the
 * same rules as the rewrap. The plan is printed even when the check fails; problems and warnings
 * go to the error stream.
 */
#include "cli/sequence_info.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <ostream>

#include "cli/commands.h"
#include "dpx/sample_form.h"
#include "rewrap/movie_rewrap.h"

namespace cli {
namespace {

std::string Files(const rewrap::SequenceFiles& files) {
  std::string text = files.nameOf(files.firstNumber()) + " to " + files.nameOf(files.lastNumber());
  // More than one run of numbers means gaps: files 1 to 10 with 8 present gives 10 - 1 + 1 - 8 = 2
  // missing.
  if (files.runs.size() > 1)
    text += ", " + std::to_string(files.lastNumber() - files.firstNumber() + 1 - files.fileCount()) +
            " missing (to-movie needs --allow-gaps)";
  return text;
}

}  // namespace

// Goes by names alone and opens no file, so a path that does not exist is still judged by its
// ending. A folder that cannot be listed gives false.
bool NamesDpxSequence(const std::string& path) {
  auto endsInDpx = [](const std::string& name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of non-ASCII names can be.
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".dpx";
  };
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec)) return endsInDpx(path);
  // A folder of movies (or of nothing) is not taken for a sequence.
  for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Hidden entries such as "._a.dpx" do not make a folder a sequence.
    if (!name.empty() && name[0] != '.' && endsInDpx(name)) return true;
  }
  return false;
}

int DescribeDpxSequence(const std::string& path, std::ostream& out, std::ostream& err) {
  rewrap::RewrapPlan plan;
  std::string problem;
  rewrap::RewrapOptions options;
  options.allowGaps = true;  // say what is missing rather than stop at it
  // A missing rate must not end the description; it comes back with a zero numerator and is
  // printed as unknown below.
  options.needRate = false;
  if (!rewrap::PlanRewrap(path, options, &plan, &problem)) {
    err << "mov2dpx: " << problem << "\n";
    return kExitFailed;
  }
  const rewrap::RewrapResult check = rewrap::CheckSequence(plan);
  out << path << "\n";
  out << "  DPX sequence: " << plan.files.pattern() << ", " << plan.files.fileCount()
      << (plan.files.fileCount() == 1 ? " file" : " files") << " (" << Files(plan.files) << ")\n";
  out << "  to-movie writes: codec " << dpx::FourCCText(plan.codec.codec)
      << (plan.codec.littleEndianWords ? " (little-endian words)" : "") << " (from " << plan.codecFrom << "), "
      << plan.width << "x" << plan.height << ", ";
  if (plan.rate.num == 0) {
    out << "rate unknown (to-movie needs --rate)\n";
  } else {
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.3f", plan.rate.value());
    out << rate << " fps = " << plan.rate.text() << " (from " << plan.rateFrom << ")\n";
  }
  out << "  timecode: "
      << (plan.start ? plan.start->text() + " (from " + plan.startFrom + ")" : std::string("none (no timecode track)"))
      << "\n";
  if (!plan.reel.empty()) out << "  reel: " << plan.reel << " (from the first file's input device name)\n";
  if (check.status == rewrap::RewrapStatus::ok) {
    out << "  frames: " << check.frames << ", " << check.imageBytes << " bytes of image data, every header agrees\n";
  }
  // Warnings are told whether or not the check passed, and do not change the exit status by
  // themselves.
  for (const std::string& warning : plan.warnings) err << "mov2dpx: warning: " << warning << "\n";
  if (check.status != rewrap::RewrapStatus::ok) {
    err << "mov2dpx: " << check.problem << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace cli
