// CallComponentDispatch: delivers a component call record to the instance it names (the 32 bits
// after the parameter slots) and returns that component's result unchanged. The places the caller
// registered on this thread for the call (CallPlaces) travel with the request.
#pragma once

#include "mov2dpx/platform/component/component_call_record.h"
#include "mov2dpx/platform/component/component_types.h"

namespace cm {

// badComponentInstance when the record names no registered instance; paramErr for a null record;
// internalComponentErr (or memFullErr) when the component throws. Never throws.
ComponentResult CallComponentDispatch(const void* record) noexcept;

}  // namespace cm
