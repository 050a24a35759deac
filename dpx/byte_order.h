// The byte order of a DPX file's numeric header fields and of the words of its image data.
#pragma once

namespace dpx {

enum class ByteOrder { bigEndian, littleEndian };

}  // namespace dpx
