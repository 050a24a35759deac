// print_timecode_and_convert MOVIE [FOLDER]: a small program over the installed mov2dpx library. It
// opens a movie, prints its frame count, frame size and timecode (from its timecode track, or
// invented from the frame rate when it has none) and converts its first frame into one DPX file,
// written into FOLDER (default: beside the movie). Exit status 0 when the DPX file was written.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <mov2dpx/movie/MyMovie.h>
#include <mov2dpx/platform/foundation/url.h>
#include <mov2dpx/translator/DpxProgressCallback.h>
#include <mov2dpx/translator/QTToDPXTranslator.h>

namespace {

// The translator asks after every frame whether to go on; answering yes after the first one
// converts exactly one frame.
class StopAfterFirstFrame : public CancelQuery {
 public:
  bool isCanceled() override { return true; }
};

// Invented timecode text starts with a blank; the timecode track's does not.
std::string withoutLeadingBlank(const std::string& text) {
  return !text.empty() && text.front() == ' ' ? text.substr(1) : text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s MOVIE [FOLDER]\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  const std::optional<std::string> folder = argc == 3 ? std::optional<std::string>(argv[2]) : std::nullopt;

  const std::optional<ns::NSURL> url = ns::NSURL::fileURLWithPath(path);
  auto movie = std::make_unique<MyMovie>();
  if (!url || movie->initWithURL(*url, true) == nullptr || movie->movie() == nullptr) {
    std::fprintf(stderr, "%s: cannot open the movie (status %d)\n", path.c_str(),
                 static_cast<int>(movie->openStatus()));
    return 1;
  }

  const ns::NSSize size = movie->frameSize();
  std::printf("movie: %s\n", path.c_str());
  std::printf("frames: %d\n", static_cast<int>(movie->frameCount()));
  std::printf("frame size: %.0f x %.0f\n", static_cast<double>(size.width), static_cast<double>(size.height));
  // The label at the start of the movie: from its timecode track, or invented from the frame rate.
  const std::string timecode = movie->getTimecodeStringAtTime(0);
  std::printf("timecode: %s (%s)\n", withoutLeadingBlank(timecode).c_str(),
              movie->hasTimeCodeTrack() ? "timecode track" : "invented");
  std::printf("DPX time code word of frame 0: 0x%08X\n", static_cast<unsigned>(movie->dpxTimecodeForFrame(0)));

  QTToDPXTranslator translator;
  StopAfterFirstFrame oneFrame;
  translator.translateQtToDpx(path, folder, ".dpx", false, &oneFrame);
  if (translator.error() != 0 || translator.filePathsArray().empty()) {
    std::fprintf(stderr, "%s: no DPX file written (status %d)\n", path.c_str(), static_cast<int>(translator.error()));
    return 1;
  }
  for (const std::string& written : translator.filePathsArray()) std::printf("wrote: %s\n", written.c_str());
  return 0;
}
