/*
 * Lookups return copies, and a write changes the dictionary before notifying, so an observer
 * reading it back finds the new state.
 */
#include "platform/workflow/parameter_dictionary.h"

namespace am {

Value ParameterDictionary::valueForKey(std::string_view key) const {
  const Value* v = values_.find(key);
  return v ? *v : Value{};
}

void ParameterDictionary::setValue(const Value& value, const std::string& key) {
  if (value.isNil()) {
    values_.erase(key);
  } else {
    values_.set(key, value);
  }
  observers_.notify(key, value);
}

}  // namespace am
