// Byte-order reversal of the extension records: every multi-byte field, in place, whatever the host.
#include <cstdint>

#include "imagedesc/extension_records.h"
#include "platform/foundation/byte_order.h"

namespace {

// Fields of the packed records may sit at odd addresses, so they are read and written by value
// (a reference to a packed field cannot be bound).
template <typename T>
T Swapped(T value) {
  if constexpr (sizeof(T) == 2) {
    return static_cast<T>(ns::SwapBytes16(static_cast<std::uint16_t>(value)));
  } else {
    static_assert(sizeof(T) == 4);
    return static_cast<T>(ns::SwapBytes32(static_cast<std::uint32_t>(value)));
  }
}

}  // namespace

void EndianSwapFIEL(FieldInfoImageDescriptionExtension*) {}  // single bytes only

void EndianSwapDpxE(DPXEndianImageDescriptionExtension* rec) {
  if (rec == nullptr) return;
  rec->endian = Swapped(rec->endian);
}

void EndianSwapRNGE(RangeImageDescriptionExtension* rec) {
  if (rec == nullptr) return;
  rec->range = Swapped(rec->range);
}

void EndianSwapGAMA(GammaImageDescriptionExtension* rec) {
  if (rec == nullptr) return;
  rec->gamma = Swapped(rec->gamma);
}

void EndianSwapNCLC(NCLCColorInfoImageDescriptionExtension* rec) {
  if (rec == nullptr) return;
  rec->colorParamType = Swapped(rec->colorParamType);
  rec->primaries = Swapped(rec->primaries);
  rec->transferFunction = Swapped(rec->transferFunction);
  rec->matrix = Swapped(rec->matrix);
}

void EndianSwapPASP(PixelAspectRatioImageDescriptionExtension* rec) {
  if (rec == nullptr) return;
  rec->hSpacing = Swapped(rec->hSpacing);
  rec->vSpacing = Swapped(rec->vSpacing);
}

void EndianSwapCLAP(CleanApertureImageDescriptionExtension* rec) {
  if (rec == nullptr) return;
  rec->cleanApertureWidthN = Swapped(rec->cleanApertureWidthN);
  rec->cleanApertureWidthD = Swapped(rec->cleanApertureWidthD);
  rec->cleanApertureHeightN = Swapped(rec->cleanApertureHeightN);
  rec->cleanApertureHeightD = Swapped(rec->cleanApertureHeightD);
  rec->horizOffN = Swapped(rec->horizOffN);
  rec->horizOffD = Swapped(rec->horizOffD);
  rec->vertOffN = Swapped(rec->vertOffN);
  rec->vertOffD = Swapped(rec->vertOffD);
}
