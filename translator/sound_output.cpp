// The translator's part of a movie's sound: the note when it is left out, the refusal of sound
// that cannot be written before any file is, and the WAV files after the frames.
#include "platform/foundation/system_log.h"
#include "translator/QTToDPXTranslator.h"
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
  for (const audio::SoundTrack& t : sound->tracks) {
    if (t.pcm) continue;
    const std::string why = "its sound track " + std::to_string(t.number) + " (" + t.codecText() +
                            ") cannot be written as WAV: " + t.problem + "; nothing written";
    ns::NSLog("Error: " + m_sourceFilePath + ": " + why + "\n", ns::LogKind::failure);
    return fail(qt::paramErr, why);
  }
  sound->files = translator::PlanSoundFiles(sound->tracks, m_options.audio, m_plan);
  sound->span = translator::SoundSpanOf(*m_myMovie, m_plan);
  m_sound = std::move(sound);
  return 0;
}

std::int16_t QTToDPXTranslator::writeSound() {
  if (!m_sound || m_sound->files.empty()) return 0;
  for (std::size_t i = 0; i < m_sound->tracks.size(); ++i) {
    std::vector<translator::SoundFile> files;
    for (const translator::SoundFile& f : m_sound->files)
      if (f.track == i) files.push_back(f);
    const std::string problem =
        translator::WriteSoundTrack(m_sound->tracks[i], files, m_sound->span, m_sourceFilePath);
    if (!problem.empty()) {
      ns::NSLog("Error: " + m_sourceFilePath + ": " + problem + "\n", ns::LogKind::failure);
      return fail(-20, problem);
    }
    // Told after the frames handed over before them, in the pool's order.
    for (const translator::SoundFile& f : files) {
      ++m_pendingFrames;
      pool().submit({}, [this, path = f.path] {
        --m_pendingFrames;
        m_soundFiles.push_back(path);
        if (m_fileListener) m_fileListener->fileIsWhole(path);
      });
    }
  }
  return 0;
}
