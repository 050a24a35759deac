// Registration of a component instance in the platform's process-wide table of open instances.
// While the registration lives, records naming its instance are delivered to the component; a
// call already under way when it ends still completes (the table shares ownership).
#pragma once

#include <memory>

#include "mov2dpx/platform/component/component.h"
#include "mov2dpx/platform/component/component_types.h"

namespace cm {

class ComponentRegistration {
 public:
  // Opens an instance for the component; throws std::invalid_argument for a null component.
  explicit ComponentRegistration(std::shared_ptr<Component> component);
  ~ComponentRegistration();
  ComponentRegistration(const ComponentRegistration&) = delete;
  ComponentRegistration& operator=(const ComponentRegistration&) = delete;

  ComponentInstance instance() const { return instance_; }

 private:
  ComponentInstance instance_;
};

// The component registered under an instance, or null.
std::shared_ptr<Component> FindComponentInstance(ComponentInstance instance);

}  // namespace cm
