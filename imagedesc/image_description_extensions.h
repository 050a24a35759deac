// Reading, adding and removing the extensions of a video sample description (an ImageDescription
// in the in-memory layout of the movie services). Extensions are stored big-endian; every reader
// works on a copy, converts it to host order and never changes the description. When a description
// holds several extensions of one type, the readers see the last one.
//
// Statuses: 0 success; -1 no extension of the type (or no data came back, or an Add of a type
// already present); -50 a null, empty or truncated description or a bad argument; -108 no memory;
// any other value is the platform's, passed on.
#pragma once

#include <cstdint>

#include "mov2dpx/imagedesc/extension_records.h"
#include "mov2dpx/platform/memory/handle.h"
#include "mov2dpx/platform/quicktime/api/movies.h"
#include "mov2dpx/platform/quicktime/core/sample_descriptions.h"
#include "mov2dpx/platform/quicktime/core/types.h"

// Gamma and colour space used when the extensions give none.
inline constexpr qt::Fixed kDefaultImageGamma = 144179;      // 0x23333, 2.2
inline constexpr qt::Fixed kNclcTransfer709Gamma = 145636;   // 0x238E4, 1/0.45
inline constexpr std::uint16_t kDefaultImageColorSpace = 6;  // ITU-R 601-4 matrix

// A copy of the last extension of the type; on 0 the caller owns *outData.
qt::OSErr GetImageDescriptionExtensionData(qt::ImageDescriptionHandle desc, qt::OSType type,
                                           qt::OwnedHandle* outData);
// Adds one extension of a type not yet present; data already in stored (big-endian) order.
qt::OSErr AddImageDescExtension(qt::ImageDescriptionHandle desc, qt::OSType type, std::uint32_t size,
                                const void* data);
// index > 0: that one (from 1); index < 0: the last one; index 0: all of the type.
qt::OSErr RemoveImageDescExtension(qt::ImageDescriptionHandle desc, qt::OSType type, std::int32_t index);

// Always writes both outputs (the found values or the defaults above).
qt::OSErr GetImageInfo(qt::ImageDescriptionHandle desc, qt::Fixed* gamma, std::uint16_t* colorSpace);
// Byte order of the sample data: 0 little-endian, else big-endian; 1 when absent. Outputs may be null.
qt::OSErr GetDpxEExtData(qt::ImageDescriptionHandle desc, std::uint32_t* endian);
qt::OSErr GetRangeExtData(qt::ImageDescriptionHandle desc, std::uint32_t* range);
// From the fiel extension, or derived from the image height when there is none.
qt::OSErr GetFieldExtData(qt::ImageDescriptionHandle desc, std::uint8_t* fieldCount, std::uint8_t* fieldOrder);
