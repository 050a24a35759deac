// A reader over a block of big-endian bytes that never reads past its end: every read checks what
// remains, and the first failure sticks (later reads give zeros), so a parser reads all its fields
// and checks ok() once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/foundation/byte_order.h"

namespace qt::engine {

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  std::size_t remaining() const { return bytes_.size() - pos_; }
  std::size_t position() const { return pos_; }
  std::span<const std::uint8_t> rest() const { return bytes_.subspan(pos_); }

  std::uint8_t u8();
  std::uint16_t u16();
  std::uint32_t u24();
  std::uint32_t u32();
  std::uint64_t u64();
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
  // The next n bytes (empty and failed when fewer remain).
  std::span<const std::uint8_t> bytes(std::size_t n);
  void skip(std::size_t n) { (void)bytes(n); }
  // A reader over the next n bytes, which this reader then steps over.
  ByteReader sub(std::size_t n) { return ByteReader(bytes(n)); }
  // Whether `count` entries of `entrySize` bytes fit in what remains (overflow-safe).
  bool fits(std::uint64_t count, std::uint64_t entrySize) const {
    return entrySize == 0 || count <= remaining() / entrySize;
  }
  void fail() { ok_ = false; }

 private:
  bool take(std::size_t n) {
    if (!ok_ || n > remaining()) {
      ok_ = false;
      return false;
    }
    return true;
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

using ns::LoadBE16;
using ns::LoadBE32;
using ns::StoreBE16;
using ns::StoreBE32;

}  // namespace qt::engine
