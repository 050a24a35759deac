// Date text: ISO 8601 dates and times read (the forms --creation-time takes, with their offsets and
// checks), and UTC text written the same whatever the local time zone.
#include "platform/foundation/date_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

TEST(DateFormat, IsoDatesAndTimes) {
  const struct {
    const char* text;
    // Empty where the text must be refused. A time of -1 is a real answer, one second before the
    // epoch, so failure needs its own value. The offset is subtracted to get UTC: 13:30 at +01:00
    // and 07:30 at -0500 are both 12:30Z.
    std::optional<std::time_t> at;
  } cases[] = {
      {"1970-01-01", 0},
      {"2024-03-01T12:30:00Z", 1709296200},
      {"2024-03-01T12:30:00", 1709296200},
      {"2024-03-01 12:30:00", 1709296200},
      {"2024-03-01T13:30:00+01:00", 1709296200},
      {"2024-03-01T07:30:00-0500", 1709296200},
      {"2024-02-29", 1709164800},
      {"1969-12-31T23:59:59Z", -1},
      {"2023-02-29", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2024-03-01T24:00:00", std::nullopt},
      {"2024-03-01T12:30", std::nullopt},
      {"2024-3-1", std::nullopt},
      {"2024-03-01T12:30:00+1", std::nullopt},
      {"2024-03-01x", std::nullopt},
      {"now", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ns::ParseIsoDateTime(c.text), c.at);
  }
}

TEST(DateFormat, UtcTextIsTheSameInEveryZone) {
  const char* old = std::getenv("TZ");
  // Copied before the loop, because setenv may overwrite or free the text getenv points to.
  const std::string saved = old ? old : "";
  // Local time would differ in each zone: 12:30 UTC is 21:30 in Tokyo and 07:30 in New York on
  // this date.
  for (const char* zone : {"UTC", "Asia/Tokyo", "America/New_York"}) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    EXPECT_EQ(ns::UtcDateTimeWithZone(1709296200, ns::kDPXCalendarFormat), "2024:03:01:12:30:00UTC") << zone;
  }
  if (old) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}
