/*
 * Computes digests through OpenSSL or libxxhash behind one class. Hasher::make allocates and
 * starts the library state, update feeds it, and hex finishes it and keeps the text in
 * State::done, which closes the hasher to further data. HexOf runs this sequence once over a
 * single buffer. A moved-from Hasher has no state: update then does nothing and hex returns an
 * empty string.
 */
#include "platform/digest/hasher.h"

#include <openssl/evp.h>
#include <xxhash.h>

#include <array>
#include <utility>

namespace digest {
namespace {

// The context comes from OpenSSL's allocator, so unique_ptr must release it with the matching call
// and not with delete.
struct EvpContextFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct Xxh3StateFree {
  void operator()(XXH3_state_t* s) const { XXH3_freeState(s); }
};

std::string toHex(const unsigned char* bytes, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(2 * n, '0');
  for (std::size_t i = 0; i < n; ++i) {
    // The high half comes first: byte 0xA3 gives 'a', then '3'.
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  return text;
}

}  // namespace

// One of the two libraries' states, whichever the algorithm needs; `done` holds the answer once given.
struct Hasher::State {
  std::unique_ptr<EVP_MD_CTX, EvpContextFree> evp;
  std::unique_ptr<XXH3_state_t, Xxh3StateFree> xxh;
  std::optional<std::string> done;
};

std::string_view AlgorithmName(Algorithm algorithm) {
  switch (algorithm) {
    case Algorithm::md5:
      return "md5";
    case Algorithm::sha256:
      return "sha256";
    case Algorithm::xxh128:
      return "xxh128";
  }
  return "";
}

std::optional<Algorithm> AlgorithmNamed(std::string_view name) {
  // A new algorithm must be added to this list as well, or its name is not recognised.
  for (const Algorithm a : {Algorithm::md5, Algorithm::sha256, Algorithm::xxh128})
    if (AlgorithmName(a) == name) return a;
  return std::nullopt;
}

std::size_t HexDigits(Algorithm algorithm) { return algorithm == Algorithm::sha256 ? 64 : 32; }

Hasher::Hasher(Algorithm algorithm, std::unique_ptr<State> state) : algorithm_(algorithm), state_(std::move(state)) {}
// The destructor and moves are defaulted here because unique_ptr needs the complete State to
// delete it.
Hasher::~Hasher() = default;
Hasher::Hasher(Hasher&& other) noexcept = default;
Hasher& Hasher::operator=(Hasher&& other) noexcept = default;

std::optional<Hasher> Hasher::make(Algorithm algorithm) {
  auto state = std::make_unique<State>();
  if (algorithm == Algorithm::xxh128) {
    state->xxh.reset(XXH3_createState());
    // Creating the state only allocates it; the reset makes it ready for 128-bit input.
    if (!state->xxh || XXH3_128bits_reset(state->xxh.get()) != XXH_OK) return std::nullopt;
  } else {
    state->evp.reset(EVP_MD_CTX_new());
    const EVP_MD* md = algorithm == Algorithm::md5 ? EVP_md5() : EVP_sha256();
    if (!state->evp || md == nullptr || EVP_DigestInit_ex(state->evp.get(), md, nullptr) != 1) return std::nullopt;
  }
  return Hasher(algorithm, std::move(state));
}

void Hasher::update(std::span<const std::uint8_t> bytes) {
  // Once the answer is given the library state is finished, so later bytes are dropped and cannot
  // change the sum.
  if (!state_ || state_->done || bytes.empty()) return;
  // Neither library fails an update of a state it started, short of a broken build of it.
  if (state_->xxh) {
    (void)XXH3_128bits_update(state_->xxh.get(), bytes.data(), bytes.size());
  } else {
    (void)EVP_DigestUpdate(state_->evp.get(), bytes.data(), bytes.size());
  }
}

std::string Hasher::hex() {
  if (!state_) return {};
  if (state_->done) return *state_->done;
  if (state_->xxh) {
    // The canonical form has a fixed big-endian byte order, so the text is the same on every
    // machine.
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state_->xxh.get()));
    state_->done = toHex(canonical.digest, sizeof canonical.digest);
  } else {
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int n = 0;
    // A failed finish is stored as an empty string, so asking again returns that and does not
    // finish the context twice.
    state_->done = EVP_DigestFinal_ex(state_->evp.get(), md.data(), &n) == 1 ? toHex(md.data(), n) : std::string();
  }
  return *state_->done;
}

std::optional<std::string> HexOf(Algorithm algorithm, std::span<const std::uint8_t> bytes) {
  std::optional<Hasher> h = Hasher::make(algorithm);
  if (!h) return std::nullopt;
  h->update(bytes);
  return h->hex();
}

}  // namespace digest
