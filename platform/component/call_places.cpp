#include "platform/component/call_places.h"

#include <atomic>
#include <cassert>

namespace cm {

namespace {
// The calling thread's innermost places. The dispatcher's only input is the record, so this is how
// it finds the places of the call it delivers; being per thread, one thread's call never sees
// another's places.
thread_local CallPlaces* tInnermost = nullptr;

// Tokens are unique across calls, so a token kept from an earlier call cannot name a place of a
// later one.
std::atomic<std::uint32_t> gNextToken{1};

std::uint32_t nextToken() {
  std::uint32_t t = gNextToken.fetch_add(1, std::memory_order_relaxed);
  if (t == 0) t = gNextToken.fetch_add(1, std::memory_order_relaxed);  // 0 means no place
  return t;
}
}  // namespace

CallPlaces::CallPlaces() : previous_(tInnermost) { tInnermost = this; }

CallPlaces::~CallPlaces() {
  assert(tInnermost == this && "CallPlaces must be destroyed in the reverse order of creation");
  tInnermost = previous_;
}

std::uint32_t CallPlaces::add(const void* type, void* writable, const void* readable) {
  if (readable == nullptr || count_ == places_.size()) return 0;
  Place& p = places_[count_++];
  p.token = nextToken();
  p.type = type;
  p.writable = writable;
  p.readable = readable;
  return p.token;
}

const CallPlaces::Place* CallPlaces::find(std::uint32_t token, const void* type) const {
  if (token == 0) return nullptr;
  for (std::size_t i = 0; i < count_; ++i) {
    if (places_[i].token == token) return places_[i].type == type ? &places_[i] : nullptr;
  }
  return nullptr;
}

const CallPlaces* CallPlaces::claimCurrent() {
  CallPlaces* p = tInnermost;
  if (p == nullptr || p->claimed_) return nullptr;
  p->claimed_ = true;
  return p;
}

}  // namespace cm
