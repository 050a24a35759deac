// The values a workflow hands from step to step and keeps in an action's parameters: nothing (nil),
// a number (a boolean, an integer or a floating-point value), a string, a list or a dictionary.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace am {

class Value;
using List = std::vector<Value>;

// String keys to values, kept sorted by key so that lookups and listings are repeatable.
class Dictionary {
 public:
  const Value* find(std::string_view key) const;
  void set(const std::string& key, Value value);
  bool erase(std::string_view key);
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::vector<std::pair<std::string, Value>>& entries() const { return entries_; }
  bool operator==(const Dictionary& other) const;

 private:
  std::vector<std::pair<std::string, Value>> entries_;
};

class Value {
 public:
  struct Nil {
    bool operator==(const Nil&) const = default;
  };

  Value() = default;
  Value(Nil) {}
  Value(bool b) : v_(b) {}
  Value(int i) : v_(static_cast<std::int64_t>(i)) {}
  Value(std::int64_t i) : v_(i) {}
  Value(double d) : v_(d) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(List l) : v_(std::move(l)) {}
  Value(Dictionary d) : v_(std::move(d)) {}

  bool isNil() const { return std::holds_alternative<Nil>(v_); }
  bool isNumber() const {
    return std::holds_alternative<bool>(v_) || std::holds_alternative<std::int64_t>(v_) ||
           std::holds_alternative<double>(v_);
  }
  bool isBoolean() const { return std::holds_alternative<bool>(v_); }
  bool isString() const { return std::holds_alternative<std::string>(v_); }
  bool isList() const { return std::holds_alternative<List>(v_); }
  bool isDictionary() const { return std::holds_alternative<Dictionary>(v_); }

  // The held value, or null when the value is of another kind.
  const std::string* string() const { return std::get_if<std::string>(&v_); }
  const List* list() const { return std::get_if<List>(&v_); }
  const Dictionary* dictionary() const { return std::get_if<Dictionary>(&v_); }

  // A number's value as the platform's number class gives it; 0 (NO) for anything that is not a number.
  bool boolValue() const;
  double doubleValue() const;

  bool operator==(const Value& other) const { return v_ == other.v_; }

 private:
  std::variant<Nil, bool, std::int64_t, double, std::string, List, Dictionary> v_;
};

// Text for logs and test failures: nil, YES/NO, numbers, "quoted strings", (lists), {dictionaries}.
std::string Describe(const Value& value);

}  // namespace am
