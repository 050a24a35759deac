// Writing the movie: back into its own file, into a new file (its description only) or as a
// self-contained flattened copy; and the size of its description. Every write stores the movie
// with the box it had when it was opened.
#include <filesystem>
#include <string>
#include <system_error>

#include "movie/MyMovie.h"
#include "platform/foundation/system_log.h"

namespace {

constexpr qt::OSType kDefaultCreator = qt::FOUR_CHAR_CODE("TVOD");

// Sets the box as opened for the length of one write, then gives the movie back its current box.
class BoxAsOpened {
 public:
  BoxAsOpened(qt::Movie movie, const qt::Rect& opened) : movie_(movie) {
    qt::GetMovieBox(movie_, &current_);
    qt::SetMovieBox(movie_, &opened);
  }
  ~BoxAsOpened() { qt::SetMovieBox(movie_, &current_); }
  BoxAsOpened(const BoxAsOpened&) = delete;
  BoxAsOpened& operator=(const BoxAsOpened&) = delete;

 private:
  qt::Movie movie_;
  qt::Rect current_{};
};

// Whether `path` names the file the movie was opened from (or last stored to).
bool IsMoviesOwnFile(qt::Movie movie, const std::string& path) {
  qt::OwnedHandle ref;
  qt::OSType refType = 0;
  if (qt::GetMovieDefaultDataRef(movie, &ref, &refType) != qt::noErr || !ref) return false;
  const std::string own = qt::DataReferencePath(ref.get(), refType);
  if (own.empty()) return false;
  std::error_code ec;
  return std::filesystem::equivalent(own, path, ec) && !ec;
}

// The services' text for a call that just failed, before another call clears it.
qt::OSErr Noted(qt::OSErr err, std::string* problem) {
  if (err != qt::noErr && problem->empty()) *problem = qt::GetMoviesErrorText();
  return err;
}

qt::OSErr Flatten(qt::Movie movie, const std::string& path, qt::OSType creator, std::string* problem) {
  qt::OwnedHandle ref;
  qt::OSType refType = 0;
  const qt::OSErr made =
      qt::QTNewDataReferenceFromFullPathCFString(path, qt::kQTNativeDefaultPathStyle, 0, &ref, &refType);
  if (made != qt::noErr) return Noted(made, problem);
  qt::OwnedMovie flat = qt::FlattenMovieDataToDataRef(
      movie, qt::flattenAddMovieToDataFork | qt::flattenForceMovieResourceBeforeMovieData, ref.get(), refType, creator,
      qt::smSystemScript, qt::createMovieFileDeleteCurFile | qt::createMovieFileDontCreateResFile);
  if (!flat) {
    const qt::OSErr err = Noted(qt::GetMoviesError(), problem);
    ns::NSLog("Error in FlattenMovieDataToDataRef()\n", ns::LogKind::failure);
    return err != qt::noErr ? err : qt::ioErr;
  }
  qt::DisposeMovie(std::move(flat));
  return qt::noErr;
}

}  // namespace

qt::OSErr MyMovie::updateMovieFile() {
  m_writeProblem.clear();
  if (m_movie == nullptr) return qt::noErr;
  qt::OwnedHandle ref;
  qt::OSType refType = 0;
  qt::OSErr err = qt::GetMovieDefaultDataRef(m_movie, &ref, &refType);
  if (err != qt::noErr) return Noted(err, &m_writeProblem);
  if (!ref) return qt::noErr;

  qt::DataHandler handler;
  err = Noted(qt::OpenMovieStorage(ref.get(), refType, qt::kDataHCanRead | qt::kDataHCanWrite, &handler),
              &m_writeProblem);
  if (err != qt::noErr) {
    if (handler) qt::CloseMovieStorage(std::move(handler));
    return err;
  }
  if (!handler) return qt::noErr;
  {
    BoxAsOpened box(m_movie, m_origBoxRect);
    err = Noted(qt::UpdateMovieInStorage(m_movie, handler), &m_writeProblem);
  }
  const qt::OSErr closed = Noted(qt::CloseMovieStorage(std::move(handler)), &m_writeProblem);
  return err != qt::noErr ? err : closed;
}

qt::OSErr MyMovie::saveToFile(const std::string& path, qt::OSType creator) {
  m_writeProblem.clear();
  if (creator == 0) creator = kDefaultCreator;
  qt::OwnedHandle ref;
  qt::OSType refType = 0;
  qt::OSErr err = qt::QTNewDataReferenceFromFullPathCFString(path, qt::kQTNativeDefaultPathStyle, 0, &ref, &refType);
  if (err != qt::noErr) return Noted(err, &m_writeProblem);
  if (m_movie == nullptr) return qt::noErr;
  // The saved description points at the samples where they are; replacing their file with it would
  // leave a movie whose samples are gone.
  if (IsMoviesOwnFile(m_movie, path)) return qt::paramErr;

  qt::DataHandler handler;
  BoxAsOpened box(m_movie, m_origBoxRect);
  err = Noted(qt::CreateMovieStorage(ref.get(), refType, creator, qt::smSystemScript, qt::createMovieFileDeleteCurFile,
                                     &handler, nullptr),
              &m_writeProblem);
  if (err == qt::noErr && handler) {
    const qt::OSErr added = Noted(qt::AddMovieToStorage(m_movie, handler), &m_writeProblem);
    const qt::OSErr closed = Noted(qt::CloseMovieStorage(std::move(handler)), &m_writeProblem);
    err = added != qt::noErr ? added : closed;
  } else if (handler) {
    qt::CloseMovieStorage(std::move(handler));
  }
  return err;
}

qt::OSErr MyMovie::flattenToFile(const std::string& path, qt::OSType creator) {
  m_writeProblem.clear();
  if (creator == 0) creator = kDefaultCreator;
  {
    // Only the data reference decides the early statuses; the flatten below makes its own.
    qt::OwnedHandle ref;
    qt::OSType refType = 0;
    const qt::OSErr err =
        qt::QTNewDataReferenceFromFullPathCFString(path, qt::kQTNativeDefaultPathStyle, 0, &ref, &refType);
    if (err != qt::noErr) return Noted(err, &m_writeProblem);
  }
  if (m_movie == nullptr) return qt::noErr;

  // The services write the copy whole under another name and only then let it take the place of
  // a file already there, even the one the samples are read from.
  BoxAsOpened box(m_movie, m_origBoxRect);
  return Flatten(m_movie, path, creator, &m_writeProblem);
}

std::uint32_t MyMovie::getMovieResourceSize() {
  if (m_movie == nullptr) return 0;
  qt::OwnedHandle description = qt::NewHandle(0);
  if (!description) return 0;
  qt::PutMovieIntoHandle(m_movie, description.get());
  return static_cast<std::uint32_t>(qt::GetHandleSize(description.get()));
}
