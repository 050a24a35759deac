// Checksums of a file's bytes, computed piece by piece as the bytes go by, through the system's
// libraries: OpenSSL's libcrypto for MD5 and SHA-256, libxxhash for XXH128. The hex text is the
// form md5sum, sha256sum and `xxhsum -H2` print, so a manifest made from it is checked by them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace digest {

enum class Algorithm { md5, sha256, xxh128 };

// "md5", "sha256", "xxh128": the option's value and the manifest's file name suffix.
std::string_view AlgorithmName(Algorithm algorithm);
std::optional<Algorithm> AlgorithmNamed(std::string_view name);
// Hex digits of one sum: 32, 64, 32.
std::size_t HexDigits(Algorithm algorithm);

class Hasher {
 public:
  // A hasher at its start; none when the library refuses the algorithm (MD5 under a FIPS-only
  // OpenSSL configuration) or has no memory for its state.
  static std::optional<Hasher> make(Algorithm algorithm);

  ~Hasher();
  Hasher(Hasher&& other) noexcept;
  Hasher& operator=(Hasher&& other) noexcept;
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;

  Algorithm algorithm() const { return algorithm_; }
  void update(std::span<const std::uint8_t> bytes);
  // The sum of every byte fed so far, as lower-case hex. The hasher is finished afterwards: feeding
  // it again, or asking again, starts nothing new (the second answer is the first).
  std::string hex();

 private:
  struct State;
  Hasher(Algorithm algorithm, std::unique_ptr<State> state);

  Algorithm algorithm_;
  std::unique_ptr<State> state_;
};

// The sum of one piece of memory.
std::optional<std::string> HexOf(Algorithm algorithm, std::span<const std::uint8_t> bytes);

}  // namespace digest
