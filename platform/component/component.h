// A component: what a registered instance does with the requests delivered to it. It reads its
// request's slots in the positions its requests define and returns its result, which reaches the
// caller unchanged. It may be called from any thread that calls the dispatcher.
#pragma once

#include "mov2dpx/platform/component/component_request.h"
#include "mov2dpx/platform/component/component_types.h"

namespace cm {

class Component {
 public:
  virtual ~Component() = default;
  virtual ComponentResult call(const ComponentRequest& request) = 0;
};

}  // namespace cm
