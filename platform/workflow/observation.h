// Key-value observing, as far as the host's view needs it: observers register a function and get
// an Observation back; the registration ends when the Observation is destroyed. The observed object
// may go first: the Observation then does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace am {

class Observation {
 public:
  Observation() = default;
  explicit Observation(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  ~Observation() { reset(); }
  Observation(Observation&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Observation& operator=(Observation&& other) noexcept {
    if (this != &other) {
      reset();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Observation(const Observation&) = delete;
  Observation& operator=(const Observation&) = delete;

  void reset() {
    if (cancel_) std::exchange(cancel_, nullptr)();
  }

 private:
  std::function<void()> cancel_;
};

// The observers of one object, called in the order they registered.
template <typename... Args>
class ObserverList {
 public:
  using Function = std::function<void(Args...)>;

  [[nodiscard]] Observation add(Function f) {
    const std::uint64_t id = state_->next++;
    state_->observers.emplace(id, std::move(f));
    std::weak_ptr<State> weak = state_;
    return Observation([weak, id] {
      if (auto state = weak.lock()) state->observers.erase(id);
    });
  }

  void notify(Args... args) const {
    // A copy, so that an observer may end its own or another registration while it is called.
    const auto observers = state_->observers;
    for (const auto& [id, f] : observers) f(args...);
  }

 private:
  struct State {
    std::uint64_t next = 0;
    std::map<std::uint64_t, Function> observers;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace am
