// MD5 (RFC 1321) of a byte range, as lowercase hex: the hash ffmpeg's framemd5 muxer prints per
// packet, so that tests can hold bytes we wrote against ffmpeg's own view of a movie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace m2dtest {

std::string Md5Hex(std::span<const std::uint8_t> bytes);

}  // namespace m2dtest
