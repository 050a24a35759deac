/*
 * Checks the values, observed parameters and views that a workflow action works with. Values are
 * tested first, since the dictionary stores them and hands them to its observers. A change goes
 * through setValue, reaches the observers during the call and can be read back afterwards. An
 * observer stays registered through the Observation it was given, so several tests turn on when
 * that object is reset compared with the dictionary's life or the callback itself. The last test
 * puts parameters and a view on an action.
 */
#include "platform/workflow/parameter_dictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/workflow/bundle_action.h"
#include "platform/workflow/value.h"

namespace {

using am::Value;

TEST(WorkflowValue, KindsAndNumberValues) {
  // The number readings do not convert: the string "YES" and a list holding 1 both read as false
  // and 0.0. Booleans do count as numbers, so true reads as 1.0.
  struct Case {
    Value value;
    bool isNumber;
    bool boolValue;
    double doubleValue;
  };
  const Case cases[] = {
      {Value{}, false, false, 0.0},          {Value(true), true, true, 1.0},
      {Value(false), true, false, 0.0},      {Value(0), true, false, 0.0},
      {Value(7), true, true, 7.0},           {Value(0.25), true, true, 0.25},
      {Value("YES"), false, false, 0.0},     {Value(am::List{Value(1)}), false, false, 0.0},
      {Value(am::Dictionary{}), false, false, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(am::Describe(c.value));
    EXPECT_EQ(c.value.isNumber(), c.isNumber);
    EXPECT_EQ(c.value.boolValue(), c.boolValue);
    EXPECT_EQ(c.value.doubleValue(), c.doubleValue);
  }
  EXPECT_TRUE(Value{}.isNil());
  EXPECT_EQ(*Value("a").string(), "a");
  // string() gives a pointer that is null for other kinds, so test it before following it as the
  // line above does.
  EXPECT_EQ(Value(1).string(), nullptr);
}

TEST(WorkflowValue, DictionaryKeepsKeysSortedAndReplaces) {
  am::Dictionary d;
  d.set("b", Value(2));
  d.set("a", Value(1));
  d.set("c", Value(3));
  // The second set of "b" replaces 2 in place, so the size stays at three and the order does not
  // change.
  d.set("b", Value("two"));
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d.entries()[0].first, "a");
  EXPECT_EQ(d.entries()[1].first, "b");
  EXPECT_EQ(*d.find("b"), Value("two"));
  EXPECT_EQ(d.find("z"), nullptr);
  EXPECT_TRUE(d.erase("a"));
  EXPECT_FALSE(d.erase("a"));
  // The text follows key order, with strings in quotes and numbers bare, so it is the same
  // whatever order the keys were set in.
  EXPECT_EQ(am::Describe(Value(d)), "{b = \"two\", c = 3}");
}

TEST(ParameterDictionary, SetterNotifiesEveryChangeInOrder) {
  am::ParameterDictionary params;
  std::vector<std::pair<std::string, Value>> seen;
  // The result has to be kept in a variable, as the registration lasts no longer than the
  // Observation does.
  auto observation = params.addObserver([&](const std::string& k, const Value& v) { seen.emplace_back(k, v); });
  params.setValue(Value(true), "progressVisible");
  params.setValue(Value(50.0), "currFileProgress");
  params.setValue(Value(50.0), "currFileProgress");  // the same value again is still a change to show
  params.setValue(Value{}, "progressVisible");        // nil removes the key
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], (std::pair<std::string, Value>{"progressVisible", Value(true)}));
  EXPECT_EQ(seen[2].second, Value(50.0));
  EXPECT_TRUE(seen[3].second.isNil());
  EXPECT_TRUE(params.valueForKey("progressVisible").isNil());
  EXPECT_EQ(params.valueForKey("currFileProgress"), Value(50.0));
  EXPECT_TRUE(params.valueForKey("missing").isNil());

  // Ends the registration, so the set that follows changes the dictionary but adds no fifth entry.
  observation.reset();
  params.setValue(Value(1), "x");
  EXPECT_EQ(seen.size(), 4u);
}

TEST(ParameterDictionary, ObservationOutlivingTheDictionaryIsHarmless) {
  // Declared outside the inner block so that the dictionary is destroyed first.
  am::Observation observation;
  {
    am::ParameterDictionary params;
    observation = params.addObserver([](const std::string&, const Value&) {});
  }
  observation.reset();  // must not touch the destroyed dictionary (ASan would tell)
  SUCCEED();
}

TEST(ParameterDictionary, ObserverMayEndItsOwnRegistrationWhileCalled) {
  am::ParameterDictionary params;
  int calls = 0;
  am::Observation observation;
  // The callback captures observation by reference because the variable gets its value only after
  // addObserver returns.
  observation = params.addObserver([&](const std::string&, const Value&) {
    ++calls;
    // Removes the observer while the dictionary is still calling it, so notifying must not depend
    // on the registration surviving the call. The second setValue then leaves calls at 1.
    observation.reset();
  });
  params.setValue(Value(1), "a");
  params.setValue(Value(2), "a");
  EXPECT_EQ(calls, 1);
}

TEST(WorkflowView, TextFieldsByTagAndObservedValues) {
  am::NSView view;
  am::NSTextField& name = view.addTextField(101);
  view.addTextField(102);
  // The reference was taken before field 102 was added; adding a field must not move the ones
  // already there.
  EXPECT_EQ(view.viewWithTag(101), &name);
  ASSERT_NE(view.viewWithTag(102), nullptr);
  EXPECT_EQ(view.viewWithTag(102)->tag(), 102);
  EXPECT_EQ(view.viewWithTag(103), nullptr);

  std::vector<std::string> seen;
  auto observation = name.addObserver([&](const std::string& s) { seen.push_back(s); });
  name.setStringValue("/clips/a.mov");
  name.setStringValue("(done)");
  EXPECT_EQ(seen, (std::vector<std::string>{"/clips/a.mov", "(done)"}));
  EXPECT_EQ(name.stringValue(), "(done)");
}

TEST(AMBundleAction, BaseHandsInputOnAndHasParametersButNoView) {
  am::AMBundleAction action;
  EXPECT_NE(action.parameters(), nullptr);
  EXPECT_EQ(action.view(), nullptr);
  const Value input(am::List{Value("/a.mov"), Value(3)});
  // Given a value beforehand, so the test can tell that a successful run leaves the error alone.
  Value error("untouched");
  EXPECT_EQ(action.runWithInput(input, nullptr, &error), input);
  EXPECT_EQ(error, Value("untouched"));
  action.setView(std::make_unique<am::NSView>());
  EXPECT_NE(action.view(), nullptr);
  action.setParameters(nullptr);
  EXPECT_EQ(action.parameters(), nullptr);
}

}  // namespace
