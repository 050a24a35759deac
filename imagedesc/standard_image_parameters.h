// Ready-made image description extension records for the standard NTSC, PAL and HD images, in
// host byte order, and the names of the codes of the colour parameters record. Before one of the
// records is added to a description, a copy is brought to the stored (big-endian) order with the
// matching EndianSwap function on a little-endian host.
#pragma once

#include <cstdint>

#include "mov2dpx/imagedesc/extension_records.h"
#include "mov2dpx/platform/quicktime/core/types.h"

// Colour parameters (nclc): primaries, transfer function, matrix.
extern const NCLCColorInfoImageDescriptionExtension kImColorParamsHD;    // 1, 1, 1
extern const NCLCColorInfoImageDescriptionExtension kImColorParamsNTSC;  // 6, 2, 6
extern const NCLCColorInfoImageDescriptionExtension kImColorParamsPAL;   // 5, 2, 6

// Field arrangement: count, order.
extern const FieldInfoImageDescriptionExtension kImFieldsNTSC;    // 2, 14
extern const FieldInfoImageDescriptionExtension kImFieldsPAL;     // 2, 9
extern const FieldInfoImageDescriptionExtension kImFieldsHDi;     // 2, 9
extern const FieldInfoImageDescriptionExtension kImFieldsProg;    // 1, 0
extern const FieldInfoImageDescriptionExtension kImFieldUnknown;  // 0, 0

// Pixel aspect ratio: horizontal by vertical spacing.
extern const PixelAspectRatioImageDescriptionExtension kImAspectNTSC;     // 10:11
extern const PixelAspectRatioImageDescriptionExtension kImAspectNTSC_AE;  // 648:720
extern const PixelAspectRatioImageDescriptionExtension kImAspectPAL;      // 59:54
extern const PixelAspectRatioImageDescriptionExtension kImAspectPAL_AE;   // 768:720
extern const PixelAspectRatioImageDescriptionExtension kImAspectHD;       // 1:1

// Clean aperture: width and height, offsets 0, every denominator 1.
extern const CleanApertureImageDescriptionExtension kImApertureNTSC;     // 704 x 480
extern const CleanApertureImageDescriptionExtension kImAperturePAL;      // 702 x 576
extern const CleanApertureImageDescriptionExtension kImApertureHD1080;   // 1888 x 1062
extern const CleanApertureImageDescriptionExtension kImApertureHD720;    // 1248 x 702

// Gamma 2.2 in 16.16 Fixed (144179, 0x23333).
extern const qt::Fixed kImGamma601;

// The names of the codes; every code not named gives the table's fall-back name. The strings are
// constants: callers neither free nor change them.
const char* GetNclcMatrixString(std::int32_t matrix);
const char* GetNclcPrimariesString(std::int32_t primaries);
const char* GetNclcTransferFunctionString(std::int32_t transferFunction);
