/*
 * Describes a movie's sound tracks and the WAV files that --audio would make of them, as text or
 * as JSON. Both forms take their list from TracksAsWritten, so they agree on which tracks can be
 * written. A track with pcm set gets its sample form and file names; one without gets the reason
 * instead.
 */
#include "cli/sound_info.h"

#include <algorithm>
#include <cstdio>

#include "audio/sound_track.h"
#include "cli/decoders.h"
#include "platform/foundation/path.h"

namespace cli {
namespace {

// The folder is dropped along with the extension, so the WAV names shown are bare file names.
std::string Stem(const std::string& moviePath) {
  return ns::StringByDeletingPathExtension(ns::LastPathComponent(moviePath));
}

// A1, A2, ...: appended, not added to a literal, which GCC 12's -Wrestrict misreads at -O3.
std::string TrackName(const audio::SoundTrack& t) {
  std::string name(1, 'A');
  name += std::to_string(t.number);
  return name;
}

// Three decimals whatever the length: 2 seconds reads "2.000 s".
std::string Duration(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

// The movie's sound tracks as the conversion would write them: compressed sound loads the codec
// library's sound decoders (and only then, as the conversion does), so that what is said is whether
// this build decodes it. *noDecoders: why there are none, when they were wanted and are missing.
std::vector<audio::SoundTrack> TracksAsWritten(qt::Movie movie, std::string* noDecoders) {
  // The first reading uses no decoders and only serves to find compressed sound. If there is some
  // and decoders can be had, the whole list is read again with them; otherwise the first list
  // stands, and its compressed tracks keep the problem they had.
  std::vector<audio::SoundTrack> tracks = audio::SoundTracksOf(movie);
  if (std::any_of(tracks.begin(), tracks.end(), audio::IsCompressed)) {
    if (const codec::SoundDecoderFactory* decoders = SoundDecoders(noDecoders)) {
      tracks = audio::SoundTracksOf(movie, decoders);
    }
  }
  return tracks;
}

// The reason for missing decoders is added only to compressed tracks, as it does not explain why
// an uncompressed one cannot be written.
std::string Problem(const audio::SoundTrack& t, const std::string& noDecoders) {
  return t.problem + (noDecoders.empty() || !audio::IsCompressed(t) ? "" : " (" + noDecoders + ")");
}

}  // namespace

void PrintSoundTracks(std::ostream& out, qt::Movie movie, const std::string& moviePath) {
  const std::string stem = Stem(moviePath);
  std::string noDecoders;
  for (const audio::SoundTrack& t : TracksAsWritten(movie, &noDecoders)) {
    // This name appears both in the listing and in the file names below, so a reader can match a
    // track to its files.
    const std::string name = TrackName(t);
    out << "  sound " << name << " (track ID " << t.trackID << "): " << t.codecText() << ", "
        << static_cast<long long>(t.description.sampleRate) << " Hz, " << t.description.channels
        << (t.description.channels == 1 ? " channel" : " channels") << " (" << t.layout.namesText()
        << (t.layout.layoutName.empty() ? "" : ", " + t.layout.layoutName) << ")";
    if (t.pcm) out << ", " << audio::DescribeSoundForm(t.pcm->form);
    out << ", " << Duration(t.seconds) << (t.enabled ? "" : ", disabled") << "\n";
    if (t.pcm) {
      // For a stereo track A1 of shot.mov this gives shot_A1.wav, and shot_A1_C1.wav to
      // shot_A1_C2.wav for mono files; a track of one channel names only the C1 file.
      out << "    --audio wav: " << stem << "_" << name << ".wav; --audio mono: " << stem << "_" << name << "_C1.wav";
      if (t.description.channels > 1) out << " to " << stem << "_" << name << "_C" << t.description.channels << ".wav";
      out << "\n";
    } else {
      out << "    --audio: cannot be written as WAV (" << Problem(t, noDecoders) << ")\n";
    }
  }
}

// Every track has the same keys in the same order, with null where a value does not apply, so a
// reader need not test for missing keys. A movie without sound gives an empty array, not null.
nlohmann::ordered_json SoundTracksJson(qt::Movie movie, const std::string& moviePath) {
  using Json = nlohmann::ordered_json;
  const std::string stem = Stem(moviePath);
  Json tracks = Json::array();
  std::string noDecoders;
  for (const audio::SoundTrack& t : TracksAsWritten(movie, &noDecoders)) {
    Json j;
    j["name"] = TrackName(t);
    j["track_id"] = t.trackID;
    j["codec"] = t.codecText();
    j["sample_rate"] = t.description.sampleRate;
    j["channels"] = t.description.channels;
    j["channel_names"] = t.layout.names;
    j["channel_mask"] = t.layout.mask;
    j["layout"] = t.layout.layoutName.empty() ? Json(nullptr) : Json(t.layout.layoutName);
    j["bits"] = t.pcm ? Json(t.pcm->form.bits) : Json(nullptr);
    j["form"] = t.pcm ? Json(audio::DescribeSoundForm(t.pcm->form)) : Json(nullptr);
    j["duration"] = t.seconds;
    j["enabled"] = t.enabled;
    j["wav"] = t.pcm ? Json(stem + "_" + j["name"].get<std::string>() + ".wav") : Json(nullptr);
    // The counterpart of "wav": for each track one of the two is null and the other says what
    // would be written or why nothing can be.
    j["problem"] = t.pcm ? Json(nullptr) : Json(Problem(t, noDecoders));
    tracks.push_back(std::move(j));
  }
  return tracks;
}

}  // namespace cli
