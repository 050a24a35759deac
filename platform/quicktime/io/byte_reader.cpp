/*
 * Takes big-endian values and spans off a byte block, moving the position only once take() has
 * confirmed that enough bytes remain.
 */
#include "platform/quicktime/io/byte_reader.h"

namespace qt::engine {

std::uint8_t ByteReader::u8() {
  if (!take(1)) return 0;
  return bytes_[pos_++];
}

std::uint16_t ByteReader::u16() {
  if (!take(2)) return 0;
  const std::uint16_t v = LoadBE16(bytes_.data() + pos_);
  pos_ += 2;
  return v;
}

std::uint32_t ByteReader::u24() {
  if (!take(3)) return 0;
  const std::uint8_t* p = bytes_.data() + pos_;
  pos_ += 3;
  return (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
}

std::uint32_t ByteReader::u32() {
  if (!take(4)) return 0;
  const std::uint32_t v = LoadBE32(bytes_.data() + pos_);
  pos_ += 4;
  return v;
}

// Two separate reads, high half first: with 6 bytes left, 4 are consumed before the low half
// fails.
std::uint64_t ByteReader::u64() {
  const std::uint64_t hi = u32();
  const std::uint64_t lo = u32();
  return (hi << 32) | lo;
}

// The span points into the reader's block, which must outlive it.
std::span<const std::uint8_t> ByteReader::bytes(std::size_t n) {
  if (!take(n)) return {};
  auto s = bytes_.subspan(pos_, n);
  pos_ += n;
  return s;
}

}  // namespace qt::engine
