// The image description extension records, in host byte order once read. Extensions are stored
// big-endian; each EndianSwap* function reverses the bytes of every multi-byte field of its record in
// place, whatever the host's byte order (callers decide whether a swap is needed).
#pragma once

#include <cstddef>
#include <cstdint>

#include "mov2dpx/platform/quicktime/core/types.h"

// Four-character types of the extensions.
inline constexpr qt::OSType kFieldInfoImageDescriptionExtensionType = qt::FOUR_CHAR_CODE("fiel");
inline constexpr qt::OSType kDPXEndianImageDescriptionExtensionType = qt::FOUR_CHAR_CODE("DpxE");
inline constexpr qt::OSType kRangeImageDescriptionExtensionType = qt::FOUR_CHAR_CODE("Rnge");
inline constexpr qt::OSType kGammaImageDescriptionExtensionType = qt::FOUR_CHAR_CODE("gama");
inline constexpr qt::OSType kColorInfoImageDescriptionExtensionType = qt::FOUR_CHAR_CODE("colr");
inline constexpr qt::OSType kPixelAspectRatioImageDescriptionExtensionType = qt::FOUR_CHAR_CODE("pasp");
inline constexpr qt::OSType kCleanApertureImageDescriptionExtensionType = qt::FOUR_CHAR_CODE("clap");
// Parameter type of the colr record form this system reads.
inline constexpr qt::OSType kNclcColorParameterType = qt::FOUR_CHAR_CODE("nclc");

#pragma pack(push, 1)
// fiel: 1 progressive, 2 interlaced; order 0 none, 9 and 14 the two interlaced orders.
struct FieldInfoImageDescriptionExtension {
  std::uint8_t fieldCount;
  std::uint8_t fieldOrderings;
};

// DpxE: 0 little-endian sample data, any other value big-endian.
struct DPXEndianImageDescriptionExtension {
  std::uint32_t endian;
};

// Rnge: passed on without interpretation.
struct RangeImageDescriptionExtension {
  std::uint32_t range;
};

// gama: 16.16 Fixed.
struct GammaImageDescriptionExtension {
  qt::Fixed gamma;
};

// colr in its nclc form; packed to 10 bytes as stored.
struct NCLCColorInfoImageDescriptionExtension {
  qt::OSType colorParamType;
  std::uint16_t primaries;
  std::uint16_t transferFunction;
  std::uint16_t matrix;
};

// pasp: a pixel is hSpacing by vSpacing in shape.
struct PixelAspectRatioImageDescriptionExtension {
  std::uint32_t hSpacing;
  std::uint32_t vSpacing;
};

// clap: four numerator/denominator pairs.
struct CleanApertureImageDescriptionExtension {
  std::uint32_t cleanApertureWidthN;
  std::uint32_t cleanApertureWidthD;
  std::uint32_t cleanApertureHeightN;
  std::uint32_t cleanApertureHeightD;
  std::int32_t horizOffN;
  std::uint32_t horizOffD;
  std::int32_t vertOffN;
  std::uint32_t vertOffD;
};
#pragma pack(pop)

static_assert(sizeof(FieldInfoImageDescriptionExtension) == 2);
static_assert(sizeof(DPXEndianImageDescriptionExtension) == 4);
static_assert(sizeof(RangeImageDescriptionExtension) == 4);
static_assert(sizeof(GammaImageDescriptionExtension) == 4);
static_assert(sizeof(NCLCColorInfoImageDescriptionExtension) == 10);
static_assert(offsetof(NCLCColorInfoImageDescriptionExtension, primaries) == 4);
static_assert(offsetof(NCLCColorInfoImageDescriptionExtension, transferFunction) == 6);
static_assert(offsetof(NCLCColorInfoImageDescriptionExtension, matrix) == 8);
static_assert(sizeof(PixelAspectRatioImageDescriptionExtension) == 8);
static_assert(sizeof(CleanApertureImageDescriptionExtension) == 32);

void EndianSwapFIEL(FieldInfoImageDescriptionExtension* rec);
void EndianSwapDpxE(DPXEndianImageDescriptionExtension* rec);
void EndianSwapRNGE(RangeImageDescriptionExtension* rec);
void EndianSwapGAMA(GammaImageDescriptionExtension* rec);
void EndianSwapNCLC(NCLCColorInfoImageDescriptionExtension* rec);
void EndianSwapPASP(PixelAspectRatioImageDescriptionExtension* rec);
void EndianSwapCLAP(CleanApertureImageDescriptionExtension* rec);
