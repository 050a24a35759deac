/*
 * Splits integers into bytes with shifts, so the output is big-endian whatever the host's byte
 * order. u64 and u32 go down through u16, high half first.
 */
#include "platform/quicktime/io/byte_writer.h"

namespace qt::engine {

void ByteWriter::u16(std::uint16_t v) {
  bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
  bytes_.push_back(static_cast<std::uint8_t>(v));
}

// The top 8 bits of v are dropped: 0x01020304 is written as 02 03 04.
void ByteWriter::u24(std::uint32_t v) {
  bytes_.push_back(static_cast<std::uint8_t>(v >> 16));
  bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
  bytes_.push_back(static_cast<std::uint8_t>(v));
}

void ByteWriter::u32(std::uint32_t v) {
  u16(static_cast<std::uint16_t>(v >> 16));
  u16(static_cast<std::uint16_t>(v));
}

void ByteWriter::u64(std::uint64_t v) {
  u32(static_cast<std::uint32_t>(v >> 32));
  u32(static_cast<std::uint32_t>(v));
}

// Never grows the vector: with 10 bytes written, 6 is the last offset that takes effect, and a
// later one changes nothing.
void ByteWriter::patch32(std::size_t at, std::uint32_t v) {
  if (at + 4 > bytes_.size()) return;
  bytes_[at] = static_cast<std::uint8_t>(v >> 24);
  bytes_[at + 1] = static_cast<std::uint8_t>(v >> 16);
  bytes_[at + 2] = static_cast<std::uint8_t>(v >> 8);
  bytes_[at + 3] = static_cast<std::uint8_t>(v);
}

}  // namespace qt::engine
