// The platform movie class: opens a movie file from a URL and owns the platform movie.
#pragma once

#include "mov2dpx/platform/foundation/url.h"
#include "mov2dpx/platform/quicktime/core/types.h"

namespace qt {

class NSMovie {
 public:
  NSMovie() = default;
  virtual ~NSMovie() = default;
  NSMovie(const NSMovie&) = delete;
  NSMovie& operator=(const NSMovie&) = delete;

  // Opens the movie at a file URL. Returns this object, now owning the movie; or this object with a
  // null QTMovie() when the file cannot be opened as a movie (openStatus() tells why); or null when
  // the URL is not a file URL.
  virtual NSMovie* initWithURL(const ns::NSURL& url, bool byReference);

  Movie QTMovie() const { return movie_.get(); }
  OSErr openStatus() const { return openStatus_; }

 private:
  OwnedMovie movie_;
  OSErr openStatus_ = noErr;
};

}  // namespace qt
