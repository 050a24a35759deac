/*
 * Keeps a dictionary as a vector of pairs sorted by key, with one binary search shared by lookup,
 * insertion and removal, and turns values into numbers and text. Since the keys alone fix the
 * order, dictionaries filled in different orders compare equal and print alike. Describe calls
 * itself for the members of lists and dictionaries.
 */
#include "platform/workflow/value.h"

#include <algorithm>
#include <cstdio>

namespace am {
namespace {
// The first entry whose key is not less than `key`: the match if there is one, otherwise the place
// where inserting keeps the order.
auto lowerBound(const std::vector<std::pair<std::string, Value>>& entries, std::string_view key) {
  return std::lower_bound(entries.begin(), entries.end(), key,
                          [](const auto& entry, std::string_view k) { return entry.first < k; });
}
}  // namespace

const Value* Dictionary::find(std::string_view key) const {
  const auto it = lowerBound(entries_, key);
  return it != entries_.end() && it->first == key ? &it->second : nullptr;
}

void Dictionary::set(const std::string& key, Value value) {
  // The search yields a const iterator; going through its index gives a mutable one at the same
  // place.
  const auto pos = lowerBound(entries_, key) - entries_.begin();
  auto it = entries_.begin() + pos;
  if (it != entries_.end() && it->first == key) {
    it->second = std::move(value);
  } else {
    entries_.emplace(it, key, std::move(value));
  }
}

bool Dictionary::erase(std::string_view key) {
  const auto pos = lowerBound(entries_, key) - entries_.begin();
  auto it = entries_.begin() + pos;
  if (it == entries_.end() || it->first != key) return false;
  entries_.erase(it);
  return true;
}

bool Dictionary::operator==(const Dictionary& other) const { return entries_ == other.entries_; }

bool Value::boolValue() const {
  if (const bool* b = std::get_if<bool>(&v_)) return *b;
  if (const std::int64_t* i = std::get_if<std::int64_t>(&v_)) return *i != 0;
  if (const double* d = std::get_if<double>(&v_)) return *d != 0.0;
  return false;
}

double Value::doubleValue() const {
  if (const bool* b = std::get_if<bool>(&v_)) return *b ? 1.0 : 0.0;
  if (const std::int64_t* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
  if (const double* d = std::get_if<double>(&v_)) return *d;
  return 0.0;
}

std::string Describe(const Value& value) {
  if (value.isNil()) return "nil";
  if (const std::string* s = value.string()) return "\"" + *s + "\"";
  if (const List* l = value.list()) {
    std::string out = "(";
    for (std::size_t i = 0; i < l->size(); ++i) out += (i ? ", " : "") + Describe((*l)[i]);
    return out + ")";
  }
  if (const Dictionary* d = value.dictionary()) {
    std::string out = "{";
    bool first = true;
    for (const auto& [k, v] : d->entries()) {
      out += (first ? "" : ", ") + k + " = " + Describe(v);
      first = false;
    }
    return out + "}";
  }
  // Tested before the number format, which would print a boolean as 1 or 0.
  if (value.isBoolean()) return value.boolValue() ? "YES" : "NO";
  char buf[64];
  // 17 significant digits tell any two doubles apart, so 0.1 prints as 0.10000000000000001.
  std::snprintf(buf, sizeof buf, "%.17g", value.doubleValue());
  return buf;
}

}  // namespace am
