#include "platform/component/component_registration.h"

#include <map>
#include <mutex>
#include <stdexcept>

namespace cm {

namespace {
// The platform's table of open instances; shared by every thread, so every access holds the lock.
struct InstanceTable {
  std::mutex lock;
  std::map<ComponentInstance, std::shared_ptr<Component>> entries;
  // Instance values start well above small numbers, so an argument mistaken for an instance (or
  // the reverse) shows up as an unknown instance.
  ComponentInstance next = 0x00010001;
};

InstanceTable& table() {
  static InstanceTable t;
  return t;
}
}  // namespace

ComponentRegistration::ComponentRegistration(std::shared_ptr<Component> component) {
  if (!component) throw std::invalid_argument("ComponentRegistration: null component");
  InstanceTable& t = table();
  std::lock_guard guard(t.lock);
  // Skip 0 and values still open, in case the counter has wrapped around.
  while (t.next == 0 || t.entries.contains(t.next)) ++t.next;
  instance_ = t.next++;
  t.entries.emplace(instance_, std::move(component));
}

ComponentRegistration::~ComponentRegistration() {
  InstanceTable& t = table();
  std::lock_guard guard(t.lock);
  t.entries.erase(instance_);
}

std::shared_ptr<Component> FindComponentInstance(ComponentInstance instance) {
  InstanceTable& t = table();
  std::lock_guard guard(t.lock);
  auto it = t.entries.find(instance);
  return it != t.entries.end() ? it->second : nullptr;
}

}  // namespace cm
