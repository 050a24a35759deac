// An action's view (the platform's NSView, as loaded for the action): it holds the action's text
// fields and finds one by its tag.
#pragma once

#include <memory>
#include <vector>

#include "mov2dpx/platform/workflow/text_field.h"

namespace am {

class NSView {
 public:
  NSView() = default;
  NSView(const NSView&) = delete;
  NSView& operator=(const NSView&) = delete;

  // Adds a text field with the tag; the view owns it for its whole life.
  NSTextField& addTextField(int tag);
  // The first subview with the tag, or null.
  NSTextField* viewWithTag(int tag) const;

 private:
  std::vector<std::unique_ptr<NSTextField>> subviews_;
};

}  // namespace am
