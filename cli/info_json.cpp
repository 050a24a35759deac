// mov2dpx info --json: what a script needs to know of each movie, one JSON object per movie (an
// array for several), the error in place of the facts for a file that is no movie.
#include "cli/info_json.h"

#include <memory>

#include "cli/movie_timing.h"
#include "cli/sound_info.h"
#include "dpx/sample_form.h"
#include "imagedesc/image_description_extensions.h"
#include "platform/foundation/byte_order.h"
#include "platform/foundation/file_check.h"
#include "platform/foundation/url.h"
#include "platform/quicktime/api/movies_error.h"
#include "translator/movie_header.h"
#include "translator/shown_frames.h"

namespace cli {
namespace {

using Json = nlohmann::ordered_json;

// The stored bytes of the description's last extension of a type, when it holds at least `size`.
std::optional<std::vector<std::uint8_t>> Extension(qt::Handle desc, qt::OSType type, std::size_t size) {
  qt::OwnedHandle data;
  if (desc == nullptr || GetImageDescriptionExtensionData(desc, type, &data) != qt::noErr || !data ||
      data->size() < size) {
    return std::nullopt;
  }
  return std::vector<std::uint8_t>(data->data(), data->data() + data->size());
}

// The colr codes (nclc, or nclx as MP4 writes it) and the gamma, as the movie tags them.
Json ColourOf(qt::Handle desc) {
  Json colour = Json::object();
  const auto colr = Extension(desc, kColorInfoImageDescriptionExtensionType, 10);
  const bool codes = colr && (ns::LoadBE32(colr->data()) == qt::FOUR_CHAR_CODE("nclc") ||
                              ns::LoadBE32(colr->data()) == qt::FOUR_CHAR_CODE("nclx"));
  colour["primaries"] = codes ? Json(ns::LoadBE16(colr->data() + 4)) : Json(nullptr);
  colour["transfer"] = codes ? Json(ns::LoadBE16(colr->data() + 6)) : Json(nullptr);
  colour["matrix"] = codes ? Json(ns::LoadBE16(colr->data() + 8)) : Json(nullptr);
  const auto gama = Extension(desc, kGammaImageDescriptionExtensionType, 4);
  colour["gamma"] = gama ? Json(static_cast<std::int32_t>(ns::LoadBE32(gama->data())) / 65536.0) : Json(nullptr);
  return colour;
}

// The fiel extension in ffprobe's words: progressive, or which field is stored and shown first
// (tt, bb, tb, bt); null when the movie does not say.
Json FieldOrderOf(qt::Handle desc) {
  const auto fiel = Extension(desc, kFieldInfoImageDescriptionExtensionType, 2);
  if (!fiel) return nullptr;
  if ((*fiel)[0] == 1) return "progressive";
  switch ((*fiel)[1]) {
    case 1:
      return "tt";
    case 6:
      return "bb";
    case 9:
      return "tb";  // top stored first, bottom shown first
    case 14:
      return "bt";  // bottom stored first, top shown first
    default:
      return "interlaced";
  }
}

Json PixelAspectOf(qt::Handle desc) {
  const auto pasp = Extension(desc, kPixelAspectRatioImageDescriptionExtensionType, 8);
  if (!pasp) return nullptr;
  return Json::array({ns::LoadBE32(pasp->data()), ns::LoadBE32(pasp->data() + 4)});
}

}  // namespace

Json MovieInfoJson(const std::string& path, bool* ok) {
  Json j;
  j["path"] = path;
  *ok = false;
  if (const auto problem = ns::ReadableFileProblem(path)) {
    j["error"] = *problem;
    return j;
  }
  const auto url = ns::NSURL::fileURLWithPath(path);
  auto movie = std::make_unique<MyMovie>();
  if (!url || movie->initWithURL(*url, true) == nullptr || movie->movie() == nullptr) {
    j["error"] = "not a movie it can read (" + qt::GetMoviesErrorText() + ")";
    return j;
  }
  if (movie->videoTrack() == nullptr) {
    j["error"] = "the movie has no video track";
    return j;
  }
  *ok = true;
  const qt::Handle desc = movie->imageDescription();
  j["codec"] = dpx::FourCCText(movie->codecType());
  j["width"] = static_cast<std::int64_t>(movie->frameSize().width);
  j["height"] = static_cast<std::int64_t>(movie->frameSize().height);
  const std::int32_t frames = movie->frameCount();
  j["frames"] = frames;
  std::string problem;
  const auto shown = translator::ShownFrames(*movie, &problem);
  j["shown_frames"] = shown ? Json(shown->size()) : Json(nullptr);
  const Rational rate = ExactRate(movie->videoMedia());
  j["frame_rate"] = {{"numerator", rate.numerator},
                     {"denominator", rate.denominator},
                     {"fps", static_cast<double>(rate.numerator) / static_cast<double>(rate.denominator)}};
  const MovieTimecode timecode = TimecodeOf(*movie);
  const qt::TimeScale scale = qt::GetMovieTimeScale(movie->movie());
  j["duration"] = {{"seconds", scale > 0 ? static_cast<double>(qt::GetMovieDuration64(movie->movie())) / scale : 0.0},
                   {"timecode", timecode.duration}};
  j["timecode"] = {{"start", timecode.start},
                   {"drop_frame", timecode.dropFrame},
                   {"source", timecode.fromTrack ? "track" : "invented"}};
  // The reel the timecode track names; null without one.
  const std::optional<std::string> reel = movie->reelName();
  j["reel"] = reel ? nlohmann::ordered_json(*reel) : nlohmann::ordered_json(nullptr);
  j["colour"] = ColourOf(desc);
  j["field_order"] = FieldOrderOf(desc);
  j["pixel_aspect"] = PixelAspectOf(desc);
  j["byte_order"] = movie->littleEndianMovieData() ? "little-endian" : "big-endian";
  // Whether its DPX files will be images a DPX reader shows, and their form.
  const std::optional<dpx::SampleForm> form = StoredSampleFormOf(movie.get());
  j["dpx_images"] = form.has_value();
  j["dpx_form"] = form ? Json(dpx::DescribeSampleForm(*form)) : Json(nullptr);
  j["sound"] = SoundTracksJson(movie->movie(), path);
  return j;
}

}  // namespace cli
