// getImageDescriptionExtensionInfo: the movie's gamma, colour space and sample byte order from the
// video sample description's extensions.
#include "imagedesc/image_description_extensions.h"
#include "movie/MyMovie.h"

void MyMovie::getImageDescriptionExtensionInfo(qt::ImageDescriptionHandle desc) {
  m_gamma = 0x10000;
  m_colorSpace = 0;
  m_hasColrGamaInfo = false;
  m_littleEndianMovieData = false;

  long colr = 0;
  long gama = 0;
  (void)qt::CountImageDescriptionExtensionType(desc, kColorInfoImageDescriptionExtensionType, &colr);
  (void)qt::CountImageDescriptionExtensionType(desc, kGammaImageDescriptionExtensionType, &gama);
  if (colr > 0 || gama > 0) m_hasColrGamaInfo = true;

  (void)GetImageInfo(desc, &m_gamma, &m_colorSpace);

  std::uint32_t endian = 0;
  if (GetDpxEExtData(desc, &endian) == qt::noErr && endian == 0) m_littleEndianMovieData = true;
}
