/*
 * Turns each video output call into a component call record and sends it through the dispatcher,
 * whose result goes back to the caller unchanged. Plain values are stored in the slots bit for
 * bit, while pointers are registered with a CallPlaces that supplies the slot's value. The order
 * of the slots is a contract with the receiving component and does not always follow the order of
 * the arguments.
 */
#include "videoout/video_output_calls.h"

#include <bit>

#include "platform/component/call_places.h"
#include "platform/component/component_call_record.h"
#include "platform/component/component_dispatch.h"

namespace {

// A signed argument keeps its bits in its slot.
std::uint32_t slotOf(std::int32_t v) { return std::bit_cast<std::uint32_t>(v); }
std::uint32_t slotOf(std::uint32_t v) { return v; }

// Leaves params and instance for the caller to fill in. paramSize is a single byte, so N slots
// must come to at most 255 bytes.
template <std::size_t N>
cm::ComponentCallRecord<N> recordFor(std::int16_t what) {
  cm::ComponentCallRecord<N> r;
  r.flags = 0;
  r.paramSize = static_cast<std::uint8_t>(N * cm::kCallSlotSize);
  r.what = what;
  return r;
}

}  // namespace

cm::ComponentResult VideoOutGetEchoPortParams(cm::ComponentInstance vo, VideoOutEchoPortParams* params) {
  // Stays in scope until the dispatch returns, because the component looks the place up during the
  // call.
  cm::CallPlaces places;
  auto r = recordFor<1>(kVideoOutGetEchoPortParamsSelect);
  r.params[0] = places.output(params);
  r.instance = vo;
  return cm::CallComponentDispatch(&r);
}

cm::ComponentResult VideoOutSetTimeCode(cm::ComponentInstance vo, std::uint32_t timeCode, std::uint32_t userBits) {
  auto r = recordFor<2>(kVideoOutSetTimeCodeSelect);
  // User bits go first, although they are the last argument.
  r.params[0] = slotOf(userBits);
  r.params[1] = slotOf(timeCode);
  r.instance = vo;
  return cm::CallComponentDispatch(&r);
}

cm::ComponentResult VideoOutSetDownstreamKeyerMode(cm::ComponentInstance vo, std::uint32_t mode, std::int32_t level,
                                                   std::uint32_t flags) {
  auto r = recordFor<3>(kVideoOutSetDownstreamKeyerModeSelect);
  // Here the slots do follow the argument order.
  r.params[0] = slotOf(mode);
  r.params[1] = slotOf(level);
  r.params[2] = slotOf(flags);
  r.instance = vo;
  return cm::CallComponentDispatch(&r);
}

cm::ComponentResult VideoOutGetDownstreamKeyerMode(cm::ComponentInstance vo, std::uint32_t* mode, std::int32_t* level,
                                                   std::uint32_t* flags) {
  cm::CallPlaces places;
  auto r = recordFor<3>(kVideoOutGetDownstreamKeyerModeSelect);
  r.params[0] = places.output(mode);
  r.params[1] = places.output(level);
  r.params[2] = places.output(flags);
  r.instance = vo;
  return cm::CallComponentDispatch(&r);
}

cm::ComponentResult VideoOutDownloadDSKGraphic(cm::ComponentInstance vo, const VideoOutDSKGraphic* graphic,
                                               std::uint32_t flags) {
  cm::CallPlaces places;
  auto r = recordFor<2>(kVideoOutDownloadDSKGraphicSelect);
  // Registered as input, to match the component, which asks for this place as input; a place of
  // the wrong kind is refused.
  r.params[0] = places.input(graphic);
  r.params[1] = slotOf(flags);
  r.instance = vo;
  return cm::CallComponentDispatch(&r);
}

cm::ComponentResult VideoOutGetCurrentFrameTime(cm::ComponentInstance vo, std::int32_t* time, std::int32_t* timeScale,
                                                std::uint32_t* timeCode, std::uint32_t flags) {
  cm::CallPlaces places;
  auto r = recordFor<4>(kVideoOutGetCurrentFrameTimeSelect);
  // The slots run backwards from the arguments: flags in slot 0, time in slot 3.
  r.params[0] = slotOf(flags);
  r.params[1] = places.output(timeCode);
  r.params[2] = places.output(timeScale);
  r.params[3] = places.output(time);
  r.instance = vo;
  return cm::CallComponentDispatch(&r);
}
