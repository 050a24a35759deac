/*
 * Builds constant extension records by position, so each number's meaning rests on the member
 * order of the record types, and turns colour codes into text through one shared table search. The
 * three public name functions differ only in the table they pass. Nothing here changes at run
 * time, so calls need no order.
 */
#include "imagedesc/standard_image_parameters.h"

#include <span>

namespace {

constexpr NCLCColorInfoImageDescriptionExtension nclc(std::uint16_t primaries, std::uint16_t transfer,
                                                      std::uint16_t matrix) {
  return {kNclcColorParameterType, primaries, transfer, matrix};
}

constexpr CleanApertureImageDescriptionExtension aperture(std::uint32_t width, std::uint32_t height) {
  // Each pair is a numerator and its denominator: 704 by 480 becomes 704/1 and 480/1, with both
  // offsets 0/1.
  return {width, 1, height, 1, 0, 1, 0, 1};
}

struct CodeName {
  std::int32_t code;
  const char* name;
};

// The last row is the name of every code not listed before it.
const char* lookUp(std::span<const CodeName> table, std::int32_t code) {
  // The bound leaves the last row out of the comparison, so its code 0 is only a filler. A table
  // must have at least one row, or back() has nothing to return.
  for (std::size_t i = 0; i + 1 < table.size(); ++i) {
    if (table[i].code == code) return table[i].name;
  }
  return table.back().name;
}

// The matrix names put an underscore between R and 709; the other two tables do not.
constexpr CodeName kMatrixNames[] = {
    {1, "kQTMatrix_ITU_R_709_2"},
    {2, "kQTMatrix_Unknown"},
    {6, "kQTMatrix_ITU_R_601_4"},
    {7, "kQTMatrix_SMPTE_240M_1995"},
    {0, "Unknown matrix"},
};

constexpr CodeName kPrimariesNames[] = {
    {1, "kQTPrimaries_ITU_R709_2"},
    {2, "kQTPrimaries_Unknown"},
    {5, "kQTPrimaries_EBU_3213"},
    {6, "kQTPrimaries_SMPTE_C"},
    {0, "Unknown primary"},
};

// Codes cannot be shared between tables: 6 is named as a matrix and as primaries, but here it
// gives the fall-back name.
constexpr CodeName kTransferFunctionNames[] = {
    {1, "kQTTransferFunction_ITU_R709_2"},
    {2, "kQTTransferFunction_Unknown"},
    {7, "kQTTransferFunction_SMPTE_240M_1995"},
    {0, "Unknown transfer function"},
};

}  // namespace

const NCLCColorInfoImageDescriptionExtension kImColorParamsHD = nclc(1, 1, 1);
// With transfer function 2, GetImageInfo takes only the colour space from this record; gamma comes
// from the gamma extension or the default.
const NCLCColorInfoImageDescriptionExtension kImColorParamsNTSC = nclc(6, 2, 6);
const NCLCColorInfoImageDescriptionExtension kImColorParamsPAL = nclc(5, 2, 6);

const FieldInfoImageDescriptionExtension kImFieldsNTSC = {2, 14};
const FieldInfoImageDescriptionExtension kImFieldsPAL = {2, 9};
const FieldInfoImageDescriptionExtension kImFieldsHDi = {2, 9};
const FieldInfoImageDescriptionExtension kImFieldsProg = {1, 0};
const FieldInfoImageDescriptionExtension kImFieldUnknown = {0, 0};

const PixelAspectRatioImageDescriptionExtension kImAspectNTSC = {10, 11};
const PixelAspectRatioImageDescriptionExtension kImAspectNTSC_AE = {648, 720};
const PixelAspectRatioImageDescriptionExtension kImAspectPAL = {59, 54};
const PixelAspectRatioImageDescriptionExtension kImAspectPAL_AE = {768, 720};
const PixelAspectRatioImageDescriptionExtension kImAspectHD = {1, 1};

// 704 samples at 10:11 spacing span 640 square pixels, which against 480 lines is 4:3.
const CleanApertureImageDescriptionExtension kImApertureNTSC = aperture(704, 480);
const CleanApertureImageDescriptionExtension kImAperturePAL = aperture(702, 576);
const CleanApertureImageDescriptionExtension kImApertureHD1080 = aperture(1888, 1062);
const CleanApertureImageDescriptionExtension kImApertureHD720 = aperture(1248, 702);

const qt::Fixed kImGamma601 = 144179;

const char* GetNclcMatrixString(std::int32_t matrix) { return lookUp(kMatrixNames, matrix); }
const char* GetNclcPrimariesString(std::int32_t primaries) { return lookUp(kPrimariesNames, primaries); }
const char* GetNclcTransferFunctionString(std::int32_t transferFunction) {
  return lookUp(kTransferFunctionNames, transferFunction);
}
