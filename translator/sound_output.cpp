// The translator's part of a movie's sound: the note when it is left out, the refusal of sound
// that cannot be written before any file is, and the WAV files, written while the frames are
// (by a thread of its own when there is more than one writer) and told after the frames, each
// with its line in the checksum manifest.
#include <algorithm>
#include <atomic>

#include "platform/foundation/system_log.h"
#include "translator/QTToDPXTranslator.h"
#include "translator/checksum_manifest.h"
#include "translator/sound_files.h"

std::int16_t QTToDPXTranslator::planSound() {
  m_sound.reset();
  if (!movieOpened()) return 0;
  auto sound = std::make_unique<translator::SoundPlan>();
  sound->tracks = audio::SoundTracksOf(m_myMovie->movie());
  if (sound->tracks.empty()) return 0;
  const std::size_t n = sound->tracks.size();
  if (m_options.audio == AudioOutput::none) {
    // Said once per movie, and shown as warnings are: a delivery without its sound is not what a
    // user who did not ask expects.
    ns::NSLog("Note: " + m_sourceFilePath + ": " + std::to_string(n) + (n == 1 ? " sound track" : " sound tracks") +
                  " not written (--audio wav)\n",
              ns::LogKind::failure);
    return 0;
  }
  // Compressed sound loads its decoders, and only then.
  std::string noDecoders;
  if (std::any_of(sound->tracks.begin(), sound->tracks.end(), audio::IsCompressed)) {
    const codec::SoundDecoderFactory* decoders =
        m_options.soundDecoders ? m_options.soundDecoders(&noDecoders) : nullptr;
    if (decoders != nullptr) sound->tracks = audio::SoundTracksOf(m_myMovie->movie(), decoders);
  }
  for (const audio::SoundTrack& t : sound->tracks) {
    if (t.pcm) continue;
    const std::string why = "its sound track " + std::to_string(t.number) + " (" + t.codecText() +
                            ") cannot be written as WAV: " + t.problem +
                            (noDecoders.empty() ? "" : " (" + noDecoders + ")") + "; nothing written";
    ns::NSLog("Error: " + m_sourceFilePath + ": " + why + "\n", ns::LogKind::failure);
    return fail(qt::paramErr, why);
  }
  // No frame, no stretch of time for the sound to cover.
  if (m_plan.count() > 0) sound->files = translator::PlanSoundFiles(sound->tracks, m_options.audio, m_plan);
  sound->span = translator::SoundSpanOf(*m_myMovie, m_plan);
  m_sound = std::move(sound);
  return 0;
}

void QTToDPXTranslator::startSound() {
  if (!m_sound || m_sound->files.empty()) return;
  translator::SoundPlan& sound = *m_sound;
  // Made here, on this thread, as the frames' observers are; fed on the writing thread.
  sound.observers.clear();
  for (const translator::SoundFile& f : sound.files)
    sound.observers.push_back(m_manifest ? m_manifest->observeFile(m_sequence, f.path) : nullptr);
  // The movie's data files are opened on first use: opened here, so that the two threads only
  // ever read the list of open files.
  for (const audio::SoundTrack& t : sound.tracks) {
    qt::MediaSampleLocation where;
    std::uint64_t run = 0;
    if (t.mediaFrames > 0) qt::GetMediaSampleRunLocation(t.media, 1, t.pcm->bytesPerFrame(), 1, &where, &run);
  }
  qt::MediaSampleLocation first;
  if (m_myMovie->videoMedia() != nullptr) qt::GetMediaSampleLocation(m_myMovie->videoMedia(), 1, &first);
  sound.stop.store(false);
  sound.writing.start(
      [&sound, movie = m_sourceFilePath] {
        for (std::size_t i = 0; i < sound.tracks.size(); ++i) {
          std::vector<translator::SoundFile> files;
          for (const translator::SoundFile& f : sound.files)
            if (f.track == i) files.push_back(f);
          const std::string problem = translator::WriteSoundTrack(
              sound.tracks[i], files, sound.span, movie, [&sound](const translator::SoundFile& f) {
                pipeline::WriteObserver* observer = nullptr;
                for (std::size_t k = 0; k < sound.files.size(); ++k)
                  if (sound.files[k].path == f.path) observer = sound.observers[k].get();
                if (observer == nullptr) return audio::WavBytesObserver{};
                return audio::WavBytesObserver([observer](std::span<const std::uint8_t> b) { observer->wrote(b); });
              },
              &sound.stop);
          if (!problem.empty()) return problem;
        }
        return std::string();
      },
      m_options.workers > 1);
}

std::int16_t QTToDPXTranslator::finishSound() {
  if (!m_sound || m_sound->files.empty()) return 0;
  translator::SoundPlan& sound = *m_sound;
  // Stopped frames stop the sound too: what it has not finished is not left.
  if (m_stopped) sound.stop.store(true);
  const std::string problem = sound.writing.wait();
  if (!problem.empty()) {
    if (m_stopped) return 0;
    ns::NSLog("Error: " + m_sourceFilePath + ": " + problem + "\n", ns::LogKind::failure);
    return fail(-20, problem);
  }
  // Told after the frames handed over before them, in the pool's order.
  for (std::size_t k = 0; k < sound.files.size(); ++k) {
    ++m_pendingFrames;
    pool().submit({}, [this, k] {
      --m_pendingFrames;
      const translator::SoundFile& f = m_sound->files[k];
      if (m_manifest) m_manifest->fileIsWhole({-1, 0, f.path, 0, m_sound->observers[k].get()});
      m_soundFiles.push_back(f.path);
      if (m_fileListener) m_fileListener->fileIsWhole(f.path);
    });
  }
  return 0;
}
