// An action's parameters: the mutable dictionary that the host keeps for the action and shows in
// its view. Every change made through the key-value setter is reported to the observers.
#pragma once

#include <string>
#include <string_view>

#include "mov2dpx/platform/workflow/observation.h"
#include "mov2dpx/platform/workflow/value.h"

namespace am {

class ParameterDictionary {
 public:
  using Observer = ObserverList<const std::string&, const Value&>::Function;

  ParameterDictionary() = default;
  explicit ParameterDictionary(Dictionary initial) : values_(std::move(initial)) {}

  // The value for key; nil when there is none.
  Value valueForKey(std::string_view key) const;
  // setValue:forKey: — a nil value removes the key. Observers see the key and the new value.
  void setValue(const Value& value, const std::string& key);

  const Dictionary& dictionary() const { return values_; }

  // Called with (key, value) after every setValue.
  [[nodiscard]] Observation addObserver(Observer observer) { return observers_.add(std::move(observer)); }

 private:
  Dictionary values_;
  ObserverList<const std::string&, const Value&> observers_;
};

}  // namespace am
