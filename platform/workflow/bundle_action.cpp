/*
 * A new action starts with an empty parameter dictionary and no view; the host may replace both.
 */
#include "platform/workflow/bundle_action.h"

namespace am {

AMBundleAction::AMBundleAction() : parameters_(std::make_unique<ParameterDictionary>()) {}

AMBundleAction::~AMBundleAction() = default;

Value AMBundleAction::runWithInput(const Value& input, AMBundleAction*, Value*) { return input; }

void AMBundleAction::stop() {}

}  // namespace am
