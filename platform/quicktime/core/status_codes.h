// Statuses of the movie services (the platform's values). noErr, paramErr and the memory statuses
// come with the handle calls, which the movie services sit on.
#pragma once

#include "mov2dpx/platform/memory/handle.h"

namespace qt {

inline constexpr OSErr userCanceledErr = -128;
// Both readFailed and writeFailed become this status; the direction survives only in the engine's
// Error.
inline constexpr OSErr ioErr = -36;
inline constexpr OSErr eofErr = -39;
inline constexpr OSErr fnfErr = -43;
// Refused read access; refused write access becomes wrPermErr.
inline constexpr OSErr permErr = -54;
inline constexpr OSErr dupFNErr = -48;
inline constexpr OSErr wrPermErr = -61;
inline constexpr OSErr dskFulErr = -34;
inline constexpr OSErr couldNotResolveDataRef = -2000;
inline constexpr OSErr badImageDescription = -2001;
// Shared by the errors of malformed atoms (sizes, counts, versions, duplicate or missing atoms),
// so only the Status message tells them apart.
inline constexpr OSErr badPublicMovieAtom = -2002;
inline constexpr OSErr cantFindHandler = -2003;
inline constexpr OSErr noMediaHandler = -2006;
// Stands for a time scale of 0 as well as for media that cannot be found.
inline constexpr OSErr invalidMedia = -2008;
inline constexpr OSErr invalidTrack = -2009;
inline constexpr OSErr invalidMovie = -2010;
// Covers tables that disagree with each other, and also samples over the allowed size and
// overflowing values.
inline constexpr OSErr invalidSampleTable = -2011;
inline constexpr OSErr invalidDataRef = -2012;
inline constexpr OSErr invalidDuration = -2014;
inline constexpr OSErr invalidTime = -2015;
inline constexpr OSErr badEditList = -2017;
inline constexpr OSErr invalidEditState = -2023;
inline constexpr OSErr badTrackIndex = -2028;
inline constexpr OSErr timeNotInMedia = -2032;
inline constexpr OSErr invalidSampleNum = -2037;
inline constexpr OSErr invalidSampleDescIndex = -2039;
inline constexpr OSErr invalidSampleDescription = -2041;
inline constexpr OSErr dataNotOpenForRead = -2042;
inline constexpr OSErr dataNotOpenForWrite = -2043;
// For a sample that lies outside its data file; an atom that ends too early gives
// badPublicMovieAtom instead.
inline constexpr OSErr endOfDataReached = -2046;
inline constexpr OSErr noMovieFound = -2048;
inline constexpr OSErr badDataRefIndex = -2050;
inline constexpr OSErr featureUnsupported = -2053;
inline constexpr OSErr codecExtensionNotFoundErr = -8971;

}  // namespace qt
