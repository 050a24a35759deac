// A text field of an action's view (the platform's NSTextField): a tag and a string value whose
// changes can be observed.
#pragma once

#include <string>

#include "mov2dpx/platform/workflow/observation.h"

namespace am {

class NSTextField {
 public:
  using Observer = ObserverList<const std::string&>::Function;

  explicit NSTextField(int tag) : tag_(tag) {}
  NSTextField(const NSTextField&) = delete;
  NSTextField& operator=(const NSTextField&) = delete;

  int tag() const { return tag_; }
  const std::string& stringValue() const { return value_; }
  // Observers see every value set, also one equal to the current value.
  void setStringValue(const std::string& value) {
    value_ = value;
    observers_.notify(value_);
  }

  [[nodiscard]] Observation addObserver(Observer observer) { return observers_.add(std::move(observer)); }

 private:
  int tag_;
  std::string value_;
  ObserverList<const std::string&> observers_;
};

}  // namespace am
