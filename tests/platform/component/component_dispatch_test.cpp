/*
 * Checks how a component call gets from a packed record to a registered component and back. A
 * registration gives its component an instance number, a record carries that number after its
 * parameter slots, and the dispatch looks it up, runs the component and returns its result or an
 * error code. Memory of the caller is lent through CallPlaces, whose nonzero tokens travel in
 * 32-bit slots and are turned back into typed pointers during the call. The dispatch is given only
 * the record, so the places must be made, and their tokens stored in it, before the call, and one
 * dispatch uses them up.
 */
#include "platform/component/component_dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/component/call_places.h"
#include "platform/component/component_call_record.h"
#include "platform/component/component_registration.h"

namespace {

using cm::ComponentInstance;
using cm::ComponentRequest;
using cm::ComponentResult;

// A component that hands each request to a test's function.
class FunctionComponent : public cm::Component {
 public:
  explicit FunctionComponent(std::function<ComponentResult(const ComponentRequest&)> f) : f_(std::move(f)) {}
  ComponentResult call(const ComponentRequest& r) override { return f_(r); }

 private:
  std::function<ComponentResult(const ComponentRequest&)> f_;
};

// The function may capture a test's locals by reference, so those locals are declared before the
// registration that can still call it.
std::shared_ptr<FunctionComponent> componentDoing(std::function<ComponentResult(const ComponentRequest&)> f) {
  return std::make_shared<FunctionComponent>(std::move(f));
}

// The instance is the only part that varies. The distinct slot values 11, 22 and 33 let a test
// notice slots that arrive swapped or shifted. A test that needs other values overwrites them
// afterwards.
cm::ComponentCallRecord<3> threeSlotRecord(ComponentInstance ci) {
  cm::ComponentCallRecord<3> r;
  r.what = 0x0102;
  r.params[0] = 11;
  r.params[1] = 22;
  r.params[2] = 33;
  r.instance = ci;
  return r;
}

TEST(ComponentDispatch, UnknownInstancesGiveBadComponentInstance) {
  ComponentInstance ended = 0;
  {
    // The call inside this scope succeeds, so the later refusal of the same number can only come
    // from the registration having ended.
    cm::ComponentRegistration reg(componentDoing([](const ComponentRequest&) { return cm::noErr; }));
    ended = reg.instance();
    auto r = threeSlotRecord(ended);
    ASSERT_EQ(cm::CallComponentDispatch(&r), cm::noErr);
  }
  for (ComponentInstance ci : {ComponentInstance{0}, ComponentInstance{12345}, ended, ComponentInstance{0xFFFFFFFF}}) {
    auto r = threeSlotRecord(ci);
    EXPECT_EQ(cm::CallComponentDispatch(&r), cm::badComponentInstance) << ci;
  }
  EXPECT_EQ(cm::badComponentInstance, static_cast<ComponentResult>(0x80008001u));
  EXPECT_EQ(cm::CallComponentDispatch(nullptr), cm::paramErr);
}

TEST(ComponentDispatch, DeliversTheRecordAndReturnsTheResultUnchanged) {
  // The last value equals badComponentInstance: a component may return that code itself, and the
  // captured bytes then show that it was reached and not refused by the dispatch.
  for (ComponentResult result : {0, -1, -50, 1, 0x7FFFFFFF, static_cast<ComponentResult>(0x80000000u),
                                 static_cast<ComponentResult>(0x80008001u)}) {
    std::vector<std::uint8_t> seen;
    ComponentInstance seenInstance = 0;
    std::int16_t seenWhat = 0;
    std::optional<std::array<std::uint32_t, 3>> seenSlots;
    // Starts as true so that the final check fails unless the component ran and slots<2>() refused
    // a record of three slots.
    bool twoSlots = true;
    cm::ComponentRegistration reg(componentDoing([&](const ComponentRequest& r) {
      seen.assign(r.bytes().begin(), r.bytes().end());
      seenInstance = r.instance();
      seenWhat = r.what();
      seenSlots = r.slots<3>();
      twoSlots = r.slots<2>().has_value();
      return result;
    }));
    auto rec = threeSlotRecord(reg.instance());
    rec.what = static_cast<std::int16_t>(0x8219);  // a negative code stays as it is
    EXPECT_EQ(cm::CallComponentDispatch(&rec), result);
    ASSERT_EQ(seen.size(), sizeof rec);
    EXPECT_EQ(std::memcmp(seen.data(), &rec, sizeof rec), 0);
    EXPECT_EQ(seenInstance, reg.instance());
    EXPECT_EQ(seenWhat, static_cast<std::int16_t>(0x8219));
    ASSERT_TRUE(seenSlots.has_value());
    EXPECT_EQ(*seenSlots, (std::array<std::uint32_t, 3>{11, 22, 33}));
    EXPECT_FALSE(twoSlots);
  }
}

// The declared size, in bytes, decides both where the instance lies and how many whole slots there
// are. Size 4 is exactly one slot, giving 100 + 1 = 101. Size 5 still counts one slot but
// slots<1>() refuses it, giving 1. Size 3 gives 0, and 255 gives 255 / 4 = 63.
TEST(ComponentDispatch, InstanceIsReadAfterTheDeclaredParameterSize) {
  // The component answers 100 + slot count when the record has exactly one slot, else the count.
  cm::ComponentRegistration reg(componentDoing([](const ComponentRequest& r) {
    return static_cast<ComponentResult>((r.slots<1>() ? 100 : 0) + r.slotCount());
  }));
  const ComponentInstance ci = reg.instance();
  struct Case {
    std::uint8_t paramSize;
    ComponentResult expected;
  };
  for (const Case& c : {Case{4, 101}, Case{3, 0}, Case{5, 1}, Case{0, 0}, Case{255, 63}}) {
    // Four bytes of head, the parameters, then four of instance. The 0x99 filler makes an instance
    // read from a wrong offset an unregistered one.
    std::vector<std::uint8_t> raw(4 + c.paramSize + 4, 0x99);
    raw[0] = 0;
    raw[1] = c.paramSize;
    raw[2] = raw[3] = 1;
    // Copied bytewise because the offset need not be a multiple of four: with size 3 the instance
    // starts at byte 7.
    std::memcpy(raw.data() + 4 + c.paramSize, &ci, sizeof ci);
    EXPECT_EQ(cm::CallComponentDispatch(raw.data()), c.expected) << int(c.paramSize);
  }
}

TEST(ComponentDispatch, ComponentFailuresDoNotEscape) {
  // The return type has to be spelled out: a body that only throws would be deduced as void and
  // would not fit the function type.
  cm::ComponentRegistration throwsLogic(componentDoing([](const ComponentRequest&) -> ComponentResult {
    throw std::runtime_error("device gone");
  }));
  cm::ComponentRegistration throwsAlloc(componentDoing([](const ComponentRequest&) -> ComponentResult {
    throw std::bad_alloc();
  }));
  auto r1 = threeSlotRecord(throwsLogic.instance());
  auto r2 = threeSlotRecord(throwsAlloc.instance());
  EXPECT_EQ(cm::CallComponentDispatch(&r1), cm::internalComponentErr);
  EXPECT_EQ(cm::CallComponentDispatch(&r2), cm::memFullErr);
}

TEST(ComponentDispatch, RegistrationRejectsANullComponentAndGivesDistinctInstances) {
  EXPECT_THROW(cm::ComponentRegistration(nullptr), std::invalid_argument);
  auto c = componentDoing([](const ComponentRequest&) { return cm::noErr; });
  // One component under two registrations gets two instances, so a number identifies the
  // registration and not the object.
  cm::ComponentRegistration a(c), b(c);
  EXPECT_NE(a.instance(), 0u);
  EXPECT_NE(a.instance(), b.instance());
  EXPECT_EQ(cm::FindComponentInstance(a.instance()), c);
}

TEST(ComponentDispatch, ACallUnderWayOutlivesItsRegistration) {
  std::unique_ptr<cm::ComponentRegistration> reg;
  // The registration is given the only reference the test makes, so the dispatch needs its own to
  // keep this function alive past the reset. Ending a registration also must not wait for calls
  // under way, or this one would wait for itself.
  reg = std::make_unique<cm::ComponentRegistration>(componentDoing([&](const ComponentRequest&) {
    reg.reset();  // ends the registration mid-call; the component must stay alive until it returns
    return 7;
  }));
  auto r = threeSlotRecord(reg->instance());
  EXPECT_EQ(cm::CallComponentDispatch(&r), 7);
  EXPECT_EQ(cm::CallComponentDispatch(&r), cm::badComponentInstance);
}

// ---- Places ----

struct TwoInts {
  std::int32_t a = 0;
  std::int32_t b = 0;
};

TEST(CallPlaces, AComponentFillsInTheCallersPlaceThroughItsToken) {
  cm::ComponentRegistration reg(componentDoing([](const ComponentRequest& r) {
    auto s = r.slots<3>();
    if (!s) return cm::paramErr;
    auto* out = r.output<TwoInts>((*s)[0]);
    const auto* in = r.input<std::uint32_t>((*s)[1]);
    if (out == nullptr || in == nullptr) return cm::paramErr;
    out->a = static_cast<std::int32_t>(*in) + 1;
    out->b = static_cast<std::int32_t>((*s)[2]);
    return cm::noErr;
  }));
  TwoInts place;
  const std::uint32_t given = 41;
  cm::CallPlaces places;
  auto r = threeSlotRecord(reg.instance());
  r.params[0] = places.output(&place);
  r.params[1] = places.input(&given);
  r.params[2] = 9;
  // Zero is what a refused place gives, so a real token has to differ from it.
  EXPECT_NE(r.params[0], 0u);
  EXPECT_NE(r.params[0], r.params[1]);
  EXPECT_EQ(cm::CallComponentDispatch(&r), cm::noErr);
  EXPECT_EQ(place.a, 42);
  EXPECT_EQ(place.b, 9);
}

TEST(CallPlaces, TokensResolveOnlyAsRegisteredAndOnlyForTheirCall) {
  std::uint32_t place = 0;
  const std::uint32_t readOnly = 5;
  std::uint32_t earlierToken = 0;
  {
    cm::CallPlaces earlier;
    // Same address and type as the first output registered below. If a token were merely a
    // position in its table, this one would equal that one and resolve.
    earlierToken = earlier.output(&place);
  }
  cm::CallPlaces places;
  const std::uint32_t out = places.output(&place);
  const std::uint32_t in = places.input(&readOnly);
  EXPECT_EQ(places.output<std::uint32_t>(nullptr), 0u);

  EXPECT_EQ(places.resolveOutput<std::uint32_t>(out), &place);
  EXPECT_EQ(places.resolveInput<std::uint32_t>(out), &place);      // an output may be read
  EXPECT_EQ(places.resolveOutput<std::uint32_t>(in), nullptr);     // an input is never written
  EXPECT_EQ(places.resolveInput<std::uint32_t>(in), &readOnly);
  // The same size is not enough: a signed and an unsigned 32-bit integer count as different types.
  EXPECT_EQ(places.resolveOutput<std::int32_t>(out), nullptr);     // another type
  EXPECT_EQ(places.resolveOutput<TwoInts>(out), nullptr);
  EXPECT_EQ(places.resolveOutput<std::uint32_t>(0), nullptr);
  EXPECT_EQ(places.resolveOutput<std::uint32_t>(earlierToken), nullptr);  // stale
  EXPECT_EQ(places.resolveOutput<std::uint32_t>(out + 1000), nullptr);    // made up
}

// The place past the capacity gets token 0, the same answer as for a null pointer.
TEST(CallPlaces, CapacityUsedUpGivesNoPlace) {
  std::uint32_t v[cm::CallPlaces::kCapacity + 1] = {};
  cm::CallPlaces places;
  for (std::size_t i = 0; i < cm::CallPlaces::kCapacity; ++i) EXPECT_NE(places.output(&v[i]), 0u);
  EXPECT_EQ(places.output(&v[cm::CallPlaces::kCapacity]), 0u);
}

TEST(CallPlaces, ServeOneDispatchAndNotANestedOneWithoutPlaces) {
  // The inner component tries the outer call's token from a nested dispatch made without places.
  std::uint32_t outerToken = 0;
  // Answers 1 when the outer token leads nowhere and 2 when it resolves, so the outer component
  // can pass the finding on through its own place.
  cm::ComponentRegistration inner(componentDoing([&](const ComponentRequest& r) {
    return r.output<std::uint32_t>(outerToken) == nullptr ? 1 : 2;
  }));
  cm::ComponentRegistration outer(componentDoing([&](const ComponentRequest& r) {
    auto s = r.slots<3>();
    auto* p = r.output<std::uint32_t>((*s)[0]);
    if (p == nullptr) return cm::paramErr;
    auto nested = threeSlotRecord(inner.instance());
    *p = static_cast<std::uint32_t>(cm::CallComponentDispatch(&nested));
    // A nested call with its own places gets those.
    std::uint32_t mine = 0;
    // Made only after the first nested dispatch, which must run without places. Registering the
    // filler in between is no dispatch and leaves these unclaimed.
    cm::CallPlaces own;
    cm::ComponentRegistration filler(componentDoing([](const ComponentRequest& rr) {
      auto* q = rr.output<std::uint32_t>(*rr.slots<3>().value().begin());
      if (q == nullptr) return cm::paramErr;
      *q = 77;
      return cm::noErr;
    }));
    auto withPlaces = threeSlotRecord(filler.instance());
    withPlaces.params[0] = own.output(&mine);
    if (cm::CallComponentDispatch(&withPlaces) != cm::noErr || mine != 77) return cm::paramErr;
    return cm::noErr;
  }));
  std::uint32_t result = 0;
  cm::CallPlaces places;
  auto r = threeSlotRecord(outer.instance());
  outerToken = places.output(&result);
  r.params[0] = outerToken;
  EXPECT_EQ(cm::CallComponentDispatch(&r), cm::noErr);
  // The 1 comes from the inner component, written through a pointer the outer one resolved before
  // its nested call.
  EXPECT_EQ(result, 1u);
  // The places were claimed by that dispatch: a second one on them finds none.
  EXPECT_EQ(cm::CallComponentDispatch(&r), cm::paramErr);
}

TEST(ComponentDispatch, ThreadsCallAndRegisterAtTheSameTime) {
  cm::ComponentRegistration shared(componentDoing([](const ComponentRequest& r) {
    auto s = r.slots<3>();
    auto* out = r.output<std::uint32_t>((*s)[0]);
    if (out == nullptr) return cm::paramErr;
    *out = (*s)[1] * 2;
    return cm::noErr;
  }));
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (std::uint32_t i = 0; i < 500; ++i) {
        // Each round registers and ends a component while other threads look theirs up. It answers
        // with its thread's number, so a call routed to another thread's component shows up as a
        // wrong result.
        cm::ComponentRegistration mine(componentDoing([t](const ComponentRequest&) { return t; }));
        auto own = threeSlotRecord(mine.instance());
        if (cm::CallComponentDispatch(&own) != t) ++failures;
        std::uint32_t out = 0;
        // Made after the call to this thread's own component, since that dispatch would otherwise
        // claim the places and leave none for the shared one.
        cm::CallPlaces places;
        auto r = threeSlotRecord(shared.instance());
        r.params[0] = places.output(&out);
        // With i below 500 and steps of 1000, no two threads send the same number: thread 7 ends
        // at 7499 and expects 14998. A result written to another thread's place is therefore
        // noticed.
        r.params[1] = i + static_cast<std::uint32_t>(t) * 1000;
        if (cm::CallComponentDispatch(&r) != cm::noErr || out != r.params[1] * 2) ++failures;
      }
    });
  }
  // The threads use the shared registration and the counter by reference, so they must end before
  // either goes away and before the count is read.
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
