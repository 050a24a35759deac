// Places a component may read or fill in during one call. A call record's slots are 32 bits wide
// and an address does not fit one, so a caller never puts an address in a slot: it registers the
// place here for the duration of the call and puts the returned token in the slot instead. The
// dispatcher hands the places of the call to the component, which resolves a token back to the
// place, typed: a token resolves only as the type it was registered with, and only an output place
// can be written. A stale or made-up token resolves to nothing.
//
//   cm::CallPlaces places;                 // before building the record, on the calling thread
//   record.params[0] = places.output(&mode);
//   return cm::CallComponentDispatch(&record);
//
// A CallPlaces object belongs to the thread that made it and to the one dispatch that follows on
// that thread; it lives on the caller's stack (it can be neither copied nor moved), so nested calls
// each see their own places.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace cm {

namespace detail {
// One address per type, the tag that a place is registered and resolved with.
template <class T>
struct PlaceTypeTag {
  static constexpr char tag = 0;
};
template <class T>
constexpr const void* placeTypeOf() {
  return &PlaceTypeTag<std::remove_cv_t<T>>::tag;
}
}  // namespace detail

class CallPlaces {
 public:
  static constexpr std::size_t kCapacity = 8;

  CallPlaces();
  ~CallPlaces();
  CallPlaces(const CallPlaces&) = delete;
  CallPlaces& operator=(const CallPlaces&) = delete;

  // A token for a place the component fills in, or 0 for a null place (or when the capacity is
  // used up; the component then finds no place and reports the call's failure).
  template <class T>
  std::uint32_t output(T* place) {
    static_assert(!std::is_const_v<T>, "an output place must be writable");
    return add(detail::placeTypeOf<T>(), place, place);
  }
  // A token for a place the component only reads; 0 for null.
  template <class T>
  std::uint32_t input(const T* place) {
    return add(detail::placeTypeOf<T>(), nullptr, place);
  }

  template <class T>
  T* resolveOutput(std::uint32_t token) const {
    const Place* p = find(token, detail::placeTypeOf<T>());
    return p != nullptr ? static_cast<T*>(p->writable) : nullptr;
  }
  template <class T>
  const T* resolveInput(std::uint32_t token) const {
    const Place* p = find(token, detail::placeTypeOf<T>());
    return p != nullptr ? static_cast<const T*>(p->readable) : nullptr;
  }

  // The dispatcher takes the calling thread's innermost places for the one call it delivers; a
  // second dispatch (for instance one a component makes from inside the call without places of
  // its own) gets none. Null when the thread has no unclaimed places.
  static const CallPlaces* claimCurrent();

 private:
  struct Place {
    std::uint32_t token = 0;
    const void* type = nullptr;
    void* writable = nullptr;
    const void* readable = nullptr;
  };

  std::uint32_t add(const void* type, void* writable, const void* readable);
  const Place* find(std::uint32_t token, const void* type) const;

  std::array<Place, kCapacity> places_{};
  std::size_t count_ = 0;
  CallPlaces* previous_ = nullptr;
  bool claimed_ = false;
};

}  // namespace cm
