// Where a run's paths come from when they arrive one at a time (the previous step of a pipeline
// still writing them): each movie starts as soon as its path is there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class PathSource {
 public:
  virtual ~PathSource() = default;
  // The next path, waiting for it when none has arrived yet; none at the end of the input, or once
  // the run is to stop.
  virtual std::optional<std::string> nextPath() = 0;
  // How many paths have arrived and wait to be taken (counted in the total the run shows).
  virtual std::int32_t pathsWaiting() = 0;
};
