// GetTrackFPS: the video media's frame rate, classified to a standard rate.
#include <array>
#include <cmath>
#include <limits>

#include "movie/MyMovie.h"

namespace {

constexpr qt::Fixed kRate2997 = 0x1DF851;

// The first matching row wins. Rows do not overlap, but there are gaps between some: 20 frames a
// second (0x140000) lies in none and becomes 29.97.
struct RateRow {
  qt::Fixed from;  // closed range
  qt::Fixed to;
  qt::Fixed rate;
};

// The bounds are authoritative as Fixed values.
constexpr std::array<RateRow, 10> kRateTable{{
    {0x98000, 0xEFD6F, 0xEFC29},      // 14.985
    {0xEFD70, 0x137FFF, 0xF0000},     // 15
    {0x170000, 0x17FCFF, 0x17F9DB},   // 23.976
    {0x17FD00, 0x187FFF, 0x180000},   // 24
    {0x188000, 0x19FFFF, 0x190000},   // 25
    {0x1D0000, 0x1DFCFF, 0x1DF851},   // 29.97
    {0x1DFD00, 0x1EFFFF, 0x1E0000},   // 30
    {0x310000, 0x32FFFF, 0x320000},   // 50
    {0x3B0000, 0x3BF7FF, 0x3BF0A3},   // 59.94
    {0x3BF800, 0x3CFFFF, 0x3C0000},   // 60
}};

qt::Fixed ClassifyRate(qt::Fixed r) {
  for (const RateRow& row : kRateTable) {
    if (r >= row.from && r <= row.to) return row.rate;
  }
  return kRate2997;
}

}  // namespace

// Needs m_movieMedia and m_movieTrack set beforehand. An error return leaves m_frameRate as it
// was, except when the MPEG rate query fails, which sets 29.97 and still passes the error on.
qt::OSErr MyMovie::GetTrackFPS() {
  qt::MediaHandler handler = qt::GetMediaHandler(m_movieMedia);
  if (qt::OSErr err = qt::GetMoviesError(); err != qt::noErr) return err;

  qt::Fixed r = 0;
  bool isMpeg = false;
  // A failed characteristic query counts as not MPEG, so the rate is then worked out from the
  // sample count.
  if (qt::MediaHasCharacteristic(handler, qt::FOUR_CHAR_CODE("mpeg"), &isMpeg) == qt::noErr && isMpeg) {
    qt::MoviesTask(qt::GetTrackMovie(m_movieTrack), 0);
    qt::Size size = 4;
    if (qt::OSErr err = qt::MediaGetPublicInfo(handler, qt::FOUR_CHAR_CODE("orat"), &r, &size); err != qt::noErr) {
      m_frameRate = kRate2997;
      return err;
    }
  } else {
    const long samples = qt::GetMediaSampleCount(m_movieMedia);
    if (qt::OSErr err = qt::GetMoviesError(); err != qt::noErr) return err;
    // A media without samples is not an error: it gets 29.97 and success.
    if (samples <= 0) {
      m_frameRate = kRate2997;
      return qt::noErr;
    }
    const qt::TimeValue duration = qt::GetMediaDuration(m_movieMedia);
    if (qt::OSErr err = qt::GetMoviesError(); err != qt::noErr) return err;
    const qt::TimeScale scale = qt::GetMediaTimeScale(m_movieMedia);
    if (qt::OSErr err = qt::GetMoviesError(); err != qt::noErr) return err;
    // Samples per second of media time: 300 samples at scale 30000 over 300300 units give about
    // 29.97003, which the table snaps to 0x1DF851. Working in double keeps the product from
    // overflowing an integer.
    const double q = static_cast<double>(samples) * static_cast<double>(scale) / static_cast<double>(duration);
    // A zero duration gives no finite rate: a value beyond every row, so the rate becomes 29.97.
    r = std::isfinite(q) ? qt::X2Fix(q) : std::numeric_limits<qt::Fixed>::max();
  }
  // Both branches end here, so a rate reported by the MPEG handler is snapped to the table as
  // well.
  m_frameRate = ClassifyRate(r);
  return qt::noErr;
}
