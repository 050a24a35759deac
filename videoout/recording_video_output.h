// A video output component without a device: it records what it is told (keyer mode, downstream
// keyer graphic, timecode) and answers the get requests from what it recorded and from the frame
// time and echo port it is given, so every video output call can be tried end to end. It also
// keeps the last call record it received, byte for byte. Safe to call from several threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "mov2dpx/platform/component/component.h"
#include "mov2dpx/videoout/video_output_requests.h"

class RecordingVideoOutput : public cm::Component {
 public:
  struct KeyerMode {
    std::uint32_t mode = 0;
    std::int32_t level = 0;
    std::uint32_t flags = 0;
    bool operator==(const KeyerMode&) const = default;
  };
  struct Graphic {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t rowBytes = 0;
    std::vector<std::uint8_t> pixels;  // height * rowBytes bytes
    std::uint32_t flags = 0;
  };
  struct TimeCode {
    std::uint32_t timeCode = 0;
    std::uint32_t userBits = 0;
  };
  struct FrameTime {
    std::int32_t time = 0;
    std::int32_t timeScale = 0;
  };

  // What the device reports.
  void setFrameTime(FrameTime t);
  void setEchoPortParams(const VideoOutEchoPortParams& p);

  // What the component was told.
  KeyerMode keyerMode() const;
  std::optional<Graphic> graphic() const;
  std::optional<TimeCode> timeCode() const;
  // The flags of the last frame time request.
  std::optional<std::uint32_t> frameTimeFlags() const;
  // The last record received (any request, known or not).
  std::vector<std::uint8_t> lastRecord() const;

  // badComponentSelector for an unknown request code; paramErr for a record of the wrong size or
  // a missing or mistyped place (nothing is recorded or filled in then).
  cm::ComponentResult call(const cm::ComponentRequest& request) override;

 private:
  cm::ComponentResult getEchoPortParams(const cm::ComponentRequest& r);
  cm::ComponentResult setTimeCode(const cm::ComponentRequest& r);
  cm::ComponentResult setKeyerMode(const cm::ComponentRequest& r);
  cm::ComponentResult getKeyerMode(const cm::ComponentRequest& r);
  cm::ComponentResult downloadGraphic(const cm::ComponentRequest& r);
  cm::ComponentResult getCurrentFrameTime(const cm::ComponentRequest& r);

  mutable std::mutex lock_;
  KeyerMode keyer_;
  std::optional<Graphic> graphic_;
  std::optional<TimeCode> timeCode_;
  FrameTime frameTime_;
  std::optional<std::uint32_t> frameTimeFlags_;
  VideoOutEchoPortParams echoPort_;
  std::vector<std::uint8_t> lastRecord_;
};
