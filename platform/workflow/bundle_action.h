// The workflow host's action base class (the platform's AMBundleAction). The host creates an action,
// gives it its view, keeps its parameters, calls its run with the previous step's output and may call
// stop from another thread while a run is under way.
#pragma once

#include <memory>

#include "mov2dpx/platform/workflow/parameter_dictionary.h"
#include "mov2dpx/platform/workflow/value.h"
#include "mov2dpx/platform/workflow/view.h"

namespace am {

class AMBundleAction {
 public:
  AMBundleAction();
  virtual ~AMBundleAction();
  AMBundleAction(const AMBundleAction&) = delete;
  AMBundleAction& operator=(const AMBundleAction&) = delete;

  // runWithInput:fromAction:error: — the step's work. The base class hands its input on unchanged.
  // errorInfo, when not null, may receive a dictionary describing a failure.
  virtual Value runWithInput(const Value& input, AMBundleAction* fromAction, Value* errorInfo);
  // Asks a run under way to end; may come from another thread. The base class does nothing.
  virtual void stop();

  // The parameters the host keeps for the action, or null when it keeps none.
  ParameterDictionary* parameters() const { return parameters_.get(); }
  // The action's view as loaded by the host, or null before one is loaded.
  NSView* view() const { return view_.get(); }

  void setParameters(std::unique_ptr<ParameterDictionary> parameters) { parameters_ = std::move(parameters); }
  void setView(std::unique_ptr<NSView> view) { view_ = std::move(view); }

 private:
  std::unique_ptr<ParameterDictionary> parameters_;
  std::unique_ptr<NSView> view_;
};

}  // namespace am
