/*
 * Walks the nested descriptors of an esds payload and copies out the innermost bytes. Descriptor()
 * checks a tag, decodes a size and hands back a Bytes cursor confined to that descriptor's
 * contents, so that reads inside it cannot run into what follows. DecoderSpecificInfoOf() does
 * this three levels deep, skipping the fields between, and stops at the first failure with the
 * reason in *why.
 */
#include "codec/esds.h"

namespace codec {
namespace {

constexpr std::uint8_t kEsDescriptor = 0x03;
constexpr std::uint8_t kDecoderConfigDescriptor = 0x04;
constexpr std::uint8_t kDecoderSpecificInfo = 0x05;

// Reads bytes from the front, every read checked against what is left.
class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> b) : m_b(b) {}
  std::size_t left() const { return m_b.size(); }
  bool skip(std::size_t n) {
    if (n > m_b.size()) return false;
    m_b = m_b.subspan(n);
    return true;
  }
  bool byte(std::uint8_t* v) {
    if (m_b.empty()) return false;
    *v = m_b.front();
    m_b = m_b.subspan(1);
    return true;
  }
  // Unlike skip() and byte(), this does not check n: the caller must first make sure that it is no
  // more than left().
  std::span<const std::uint8_t> take(std::size_t n) {
    const auto s = m_b.first(n);
    m_b = m_b.subspan(n);
    return s;
  }

 private:
  std::span<const std::uint8_t> m_b;
};

// A descriptor's tag and its contents: the size in up to four bytes of seven bits each.
bool Descriptor(Bytes* in, std::uint8_t wanted, Bytes* contents, std::string* why) {
  std::uint8_t tag = 0;
  if (!in->byte(&tag)) {
    *why = "esds: the descriptor of tag " + std::to_string(wanted) + " is missing";
    return false;
  }
  if (tag != wanted) {
    *why = "esds: a descriptor of tag " + std::to_string(tag) + " where one of tag " + std::to_string(wanted) +
           " belongs";
    return false;
  }
  std::size_t size = 0;
  for (int i = 0;; ++i) {
    std::uint8_t b = 0;
    // A fifth size byte is refused, so size stays within 28 bits. The bytes 81 02 give 1 << 7 | 2
    // = 130, the clear top bit of 02 ending the loop.
    if (i == 4 || !in->byte(&b)) {
      *why = "esds: the size of the descriptor of tag " + std::to_string(tag) + " is cut short or too long";
      return false;
    }
    size = size << 7 | (b & 0x7F);
    if ((b & 0x80) == 0) break;
  }
  if (size > in->left()) {
    *why = "esds: the descriptor of tag " + std::to_string(tag) + " claims " + std::to_string(size) +
           " bytes, " + std::to_string(in->left()) + " left";
    return false;
  }
  *contents = Bytes(in->take(size));
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> DecoderSpecificInfoOf(std::span<const std::uint8_t> esds, std::string* why) {
  Bytes in(esds);
  Bytes es({});
  if (!in.skip(4) || !Descriptor(&in, kEsDescriptor, &es, why)) {
    // Descriptor() sets *why itself when it fails; after a failed skip(4) it never ran.
    if (esds.size() < 4) *why = "esds: shorter than its version and flags";
    return std::nullopt;
  }
  std::uint8_t flags = 0;
  if (!es.skip(2) || !es.byte(&flags)) {
    *why = "esds: the elementary stream descriptor is cut short";
    return std::nullopt;
  }
  std::uint8_t urlLength = 0;
  // The optional fields are stored in this order, so each test must start where the previous field
  // ended. With flags 0x40 and a length byte of 5, six bytes are passed over.
  const bool fieldsFit = (!(flags & 0x80) || es.skip(2)) && (!(flags & 0x40) || (es.byte(&urlLength) && es.skip(urlLength))) &&
                         (!(flags & 0x20) || es.skip(2));
  if (!fieldsFit) {
    *why = "esds: the elementary stream descriptor is cut short";
    return std::nullopt;
  }
  Bytes config({});
  if (!Descriptor(&es, kDecoderConfigDescriptor, &config, why)) return std::nullopt;
  // Object type, stream type, buffer size, the two bit rates.
  if (!config.skip(13)) {
    *why = "esds: the decoder configuration descriptor is cut short";
    return std::nullopt;
  }
  // A record that ends here is valid but has no set-up bytes: an empty list, not nullopt.
  if (config.left() == 0) return std::vector<std::uint8_t>{};
  Bytes info({});
  if (!Descriptor(&config, kDecoderSpecificInfo, &info, why)) return std::nullopt;
  const auto bytes = info.take(info.left());
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace codec
