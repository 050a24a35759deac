/*
 * Each field has its own allocation, so references handed out stay valid when more fields are
 * added.
 */
#include "platform/workflow/view.h"

namespace am {

NSTextField& NSView::addTextField(int tag) {
  subviews_.push_back(std::make_unique<NSTextField>(tag));
  return *subviews_.back();
}

NSTextField* NSView::viewWithTag(int tag) const {
  for (const auto& field : subviews_) {
    if (field->tag() == tag) return field.get();
  }
  return nullptr;
}

}  // namespace am
