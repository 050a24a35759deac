#pragma once

namespace ns {

// Width and height as the platform's size record holds them: single-precision floats.
struct NSSize {
  float width = 0;
  float height = 0;
};

}  // namespace ns
