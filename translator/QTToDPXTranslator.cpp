#include "translator/QTToDPXTranslator.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/foundation/file_check.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/system_log.h"
#include "platform/foundation/url.h"
#include "platform/quicktime/api/movies_error.h"
#include "translator/checksum_manifest.h"
#include "translator/decoder_stream.h"
#include "translator/first_picture.h"
#include "translator/frame_check.h"
#include "translator/frame_payload.h"
#include "translator/header_text.h"
#include "translator/movie_frame_plan.h"
#include "translator/movie_header.h"
#include "translator/no_clobber.h"
#include "translator/sound_files.h"

QTToDPXTranslator::QTToDPXTranslator() = default;
QTToDPXTranslator::~QTToDPXTranslator() = default;

bool QTToDPXTranslator::movieOpened() const { return m_myMovie && m_myMovie->movie() != nullptr; }

bool QTToDPXTranslator::isRuntimeBigEndian() {
  const std::uint32_t probe = 0xAABBCCDD;
  unsigned char first = 0;
  std::memcpy(&first, &probe, 1);
  return first == 0xAA;
}

void QTToDPXTranslator::translateQtToDpx(const std::optional<std::string>& moviePath,
                                         const std::optional<std::string>& targetDir, const std::string& extension,
                                         bool withFolders, CancelQuery* updates) {
  m_sourceFilePath = moviePath.value_or(std::string());
  m_targetExtension = extension;
  m_bSubFolders = withFolders;
  m_progressCallback = updates;
  m_targetDir = targetDir ? *targetDir : ns::StringByDeletingLastPathComponent(m_sourceFilePath);
  // A path without a folder part means the current folder; joined with "/" as it stands, an empty
  // folder would put every file at the root of the file system.
  if (m_targetDir.empty()) m_targetDir.push_back('.');  // not = ".": GCC 12's -Wrestrict misfires at -O3
  if (!moviePath) return;

  // A FIFO or a device is never opened: opening one can wait for ever.
  const std::optional<std::string> fileProblem = ns::ReadableFileProblem(m_sourceFilePath);
  bool isFolder = false;
  const bool existsButIsNoFile =
      fileProblem && ns::NSFileManager::defaultManager().fileExistsAtPath(m_sourceFilePath, &isFolder);
  qt::OSErr openStatus = qt::noErr;
  std::string openProblem;
  if (existsButIsNoFile) {
    openStatus = qt::paramErr;
    openProblem = *fileProblem;
  } else if (const auto url = ns::NSURL::fileURLWithPath(m_sourceFilePath)) {
    auto movie = std::make_unique<MyMovie>();
    if (movie->initWithURL(*url, true) != nullptr) m_myMovie = std::move(movie);
    if (!movieOpened()) {
      openStatus = m_myMovie && m_myMovie->openStatus() != qt::noErr ? m_myMovie->openStatus() : qt::paramErr;
      openProblem = fileProblem ? *fileProblem : "not a movie it can read (" + qt::GetMoviesErrorText() + ")";
    }
  } else {
    ns::NSLog("Bad file name?!", ns::LogKind::failure);
    openStatus = qt::paramErr;
    openProblem = "not a path a file URL can be made of";
  }

  // The movie's temporaries live in this call's scope and are gone when it returns.
  m_threadReturnErr = saveMovie();
  // A file that is no movie is a failure, not a movie of no frames.
  if (m_threadReturnErr == 0 && openStatus != qt::noErr) m_threadReturnErr = fail(openStatus, openProblem);
}

bool QTToDPXTranslator::movieHasVideoTrack() const { return movieOpened() && m_myMovie->videoTrack() != nullptr; }

std::int16_t QTToDPXTranslator::fail(std::int16_t status, std::string reason) {
  m_failureReason = std::move(reason);
  return status;
}

std::int16_t QTToDPXTranslator::makePlan() {
  translator::MovieFramePlan planned =
      translator::PlanMovieFrames(m_myMovie.get(), m_totalFrames, m_sourceFilePath, m_targetDirFolder,
                                  m_targetExtension, m_options.plan, m_bDecodeFrames);
  switch (planned.failure) {
    case translator::MovieFramePlan::Failure::none:
      break;
    case translator::MovieFramePlan::Failure::shownFrames:
      ns::NSLog(ns::StringWithFormat("Error: the shown frames cannot be told: %s!\n", planned.problem.c_str()),
                ns::LogKind::failure);
      return fail(qt::paramErr, planned.problem);
    case translator::MovieFramePlan::Failure::noTimecode:
      ns::NSLog("Error: no timecode to number the files by!\n", ns::LogKind::failure);
      return fail(qt::paramErr, planned.problem);
    case translator::MovieFramePlan::Failure::nameTimecode:
      ns::NSLog("Error: no timecode to name the files by!\n", ns::LogKind::failure);
      return fail(qt::paramErr, planned.problem);
    case translator::MovieFramePlan::Failure::frameLabels:
      ns::NSLog("Error: the frames asked for by timecode cannot be found!\n", ns::LogKind::failure);
      return fail(qt::paramErr, planned.problem);
  }
  m_plan = std::move(*planned.plan);
  return 0;
}

std::int16_t QTToDPXTranslator::claimPlan() {
  // The WAV files with the frames: a movie of another's stem whose frames are numbered apart
  // would still replace its sound.
  std::vector<std::string> sound;
  if (m_sound)
    for (const translator::SoundFile& f : m_sound->files) sound.push_back(f.path);
  std::string holder;
  std::string taken;
  if (m_claims && !m_claims->claim(m_plan, m_sourceFilePath, &holder, &taken, sound)) {
    ns::NSLog(ns::StringWithFormat("Error: %s would replace files written for %s in this run!\n",
                                   m_sourceFilePath.c_str(), holder.c_str()),
              ns::LogKind::failure);
    const bool wav = std::find(sound.begin(), sound.end(), taken) != sound.end();
    return fail(qt::dupFNErr, std::string("its ") + (wav ? "WAV" : "DPX") + " files would replace those written for " +
                                  holder + " in this run (" + taken + "); nothing written");
  }
  if (m_options.noClobber) {
    if (const auto clobbered =
            translator::FindClobberedFile(m_plan, m_frameCountOffset, ns::LastPathComponent(m_sourceFilePath))) {
      ns::NSLog(ns::StringWithFormat("Error: %s would replace files written for another movie (--no-clobber)!\n",
                                     m_sourceFilePath.c_str()),
                ns::LogKind::failure);
      return fail(qt::dupFNErr, "its DPX files would replace " + clobbered->path + " (" + clobbered->what +
                                    ") (--no-clobber); nothing written");
    }
    if (const auto clobbered = translator::FindClobberedWav(sound, ns::LastPathComponent(m_sourceFilePath))) {
      ns::NSLog(ns::StringWithFormat("Error: %s would replace files written for another movie (--no-clobber)!\n",
                                     m_sourceFilePath.c_str()),
                ns::LogKind::failure);
      return fail(qt::dupFNErr, "its WAV files would replace " + clobbered->path + " (" + clobbered->what +
                                    ") (--no-clobber); nothing written");
    }
  }
  return 0;
}

// A dry run: every path of the plan, in order, as if each file had been written. The paths take
// their turn among the files of earlier movies still being written.
std::int16_t QTToDPXTranslator::announcePlan() {
  for (std::int32_t i = 0; i < m_plan.count() && !m_stopped; ++i) {
    const std::int32_t position = m_plan.first() + i;
    ++m_pendingFrames;
    pool().submit({}, [this, position] {
      --m_pendingFrames;
      if (m_fileListener) m_fileListener->fileIsWhole(m_plan.pathAt(position));
      m_currentFrame = position + 1;
      askCancel();
    });
  }
  // The sound's files after the frames', as they are written.
  if (m_sound && !m_stopped) {
    for (const translator::SoundFile& f : m_sound->files) {
      ++m_pendingFrames;
      pool().submit({}, [this, path = f.path] {
        --m_pendingFrames;
        if (m_fileListener) m_fileListener->fileIsWhole(path);
      });
    }
  }
  if (!m_sharedPool) pool().drain();
  return 0;
}

std::int16_t QTToDPXTranslator::saveMovie() {
  m_totalFrames = m_myMovie ? m_myMovie->frameCount() : 0;
  m_fileAttr = nullptr;
  m_bDecodeFrames = m_options.decode.decoders != nullptr && m_myMovie && m_myMovie->videoTrack() != nullptr &&
                    !translator::StoredAsTenBitRgb(m_myMovie->codecType());
  if (m_bDecodeFrames) {
    const codec::StreamDescription stream = translator::DecoderStreamOf(*m_myMovie);
    bool alpha = m_options.decode.keepAlpha && codec::StreamHasAlpha(stream);
    // A codec whose description does not tell: its first picture does (one picture decoded more).
    if (m_options.decode.keepAlpha && !alpha && codec::AlphaToldOnlyByPictures(stream)) {
      const std::optional<translator::FirstPicture> first =
          translator::DecodeFirstPicture(*m_myMovie, *m_options.decode.decoders);
      alpha = first && first->alpha;
    }
    m_decodedLayout = codec::LayoutOf(codec::BitsOf(m_options.decode.layout), alpha);
  }
  initDpxHeader();
  // One header describes every file of the sequence: samples of another codec or size would get a
  // header that is not theirs.
  if (const auto mismatch = translator::DescriptionMismatch(m_myMovie ? m_myMovie->videoMedia() : nullptr)) {
    ns::NSLog(ns::StringWithFormat("Error: %s; the frames of one DPX sequence share one header, so the movie is "
                                   "not converted!\n",
                                   mismatch->c_str()),
              ns::LogKind::failure);
    return 0;
  }
  if (!m_bDecodeFrames && m_totalFrames > 0 && !StoredSampleFormOf(m_myMovie.get())) {
    // Said once per movie: the files still hold the samples unchanged, but no DPX reader can show them.
    const std::string codec = dpx::FourCCText(m_myMovie->codecType());
    const std::string name = m_myMovie->codecString().value_or("");
    const std::string what = m_sourceFilePath + ": its codec " + codec + (name.empty() ? "" : " (" + name + ")") +
                             " is not one a DPX header can describe";
    if (m_options.strict) {
      ns::NSLog("Error: " + what + ", so its DPX files would not be readable as images; not converted (strict)\n",
                ns::LogKind::failure);
      return fail(kStatusNotAnImage, "its codec " + codec +
                                         " is not one a DPX header can describe, so its DPX files would not be "
                                         "readable images; nothing written (strict)");
    }
    // The files will not be what the user expects: shown unless asked to be quiet.
    ns::NSLog(
        "Warning: " + what + "; the DPX files hold the movie's samples unchanged and are not readable as images\n",
        ns::LogKind::warning);
  }

  m_targetDirFolder = m_targetDir;
  if (m_bSubFolders) {
    // Joined once: an output folder given as "out/" must not make "out//clip_".
    m_targetDirFolder = ns::StringByAppendingPathComponent(
        m_targetDir, ns::StringByDeletingPathExtension(ns::LastPathComponent(m_sourceFilePath)) + "_");
  }
  if (const std::int16_t planned = makePlan(); planned != 0) return planned;
  if (!m_options.plainHeader) translator::WriteSequenceLength(m_dpxHeader, m_plan.sequenceLength());
  if (const std::int16_t sound = planSound(); sound != 0) return sound;
  if (const std::int16_t claimed = claimPlan(); claimed != 0) return claimed;
  if (m_options.dryRun) return announcePlan();

  if (m_bSubFolders) {
    auto& files = ns::NSFileManager::defaultManager();
    bool isDirectory = false;
    // Only a folder counts: a plain file of that name makes the creation below fail.
    if (!(files.fileExistsAtPath(m_targetDirFolder, &isDirectory) && isDirectory)) {
      errno = 0;
      if (!files.createDirectoryAtPath(m_targetDirFolder, m_fileAttr)) {
        const int why = errno != 0 ? errno : EEXIST;
        ns::NSLog("Error: could not create folder!\n", ns::LogKind::failure);
        return fail(-20, "could not create folder " + m_targetDirFolder + ": " + ns::SystemErrorText(why));
      }
    }
  }

  // The template's folders (a reel's, a resolution's) under the output folder.
  if (m_plan.folder() != m_targetDirFolder) {
    std::error_code ec;
    std::filesystem::create_directories(m_plan.folder(), ec);
    if (ec) {
      ns::NSLog("Error: could not create folder!\n", ns::LogKind::failure);
      return fail(-20, "could not create folder " + m_plan.folder() + ": " + ec.message());
    }
  }

  if (m_options.checksum) {
    m_manifest = std::make_unique<translator::ChecksumManifest>(*m_options.checksum);
    m_sinks.push_back(m_manifest.get());
  }
  std::int16_t status = 0;
  startSound();
  if (m_bDecodeFrames) {
    status = saveDecodedFrames();
  } else {
    // Each frame's temporaries belong to its job and are gone once its file has been told. A
    // failure or a cancel, told as the files come back, ends the handing over; the frames in hand
    // are still written and told.
    for (std::int32_t i = 0; i < m_plan.count() && !m_stopped; ++i) writeFrame(m_plan.at(m_plan.first() + i));
  }
  if (const std::int16_t sound = finishSound(); status == 0) status = sound;
  endSequence();
  if (!m_sharedPool) pool().drain();
  return status != 0 ? status : m_frameStatus;
}
