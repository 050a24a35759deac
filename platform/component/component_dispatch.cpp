#include "platform/component/component_dispatch.h"

#include <new>

#include "platform/component/call_places.h"
#include "platform/component/component_registration.h"
#include "platform/component/component_request.h"

namespace cm {

ComponentResult CallComponentDispatch(const void* record) noexcept {
  if (record == nullptr) return paramErr;
  // Claimed before anything can fail, so the places serve this call and no later one.
  const CallPlaces* places = CallPlaces::claimCurrent();
  try {
    const ComponentRequest request(record, places);
    std::shared_ptr<Component> component = FindComponentInstance(request.instance());
    if (!component) return badComponentInstance;
    return component->call(request);
  } catch (const std::bad_alloc&) {
    return memFullErr;
  } catch (...) {
    return internalComponentErr;
  }
}

}  // namespace cm
