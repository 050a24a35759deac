// Local date and time as text, with the C library's time zone abbreviation.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace ns {

// The calendar format commonly used for DPX creation times: year:month:day:hour:minute:second.
inline constexpr char kDPXCalendarFormat[] = "%Y:%m:%d:%H:%M:%S";

// `when` in local time formatted with the strftime format `calendarFormat`, followed directly by the
// local time zone abbreviation (%Z) in force at that moment ("2024:03:01:12:30:00CET"). TZ as the C
// library reads it; the caller runs tzset() after changing it.
std::string LocalDateTimeWithZone(std::time_t when, const char* calendarFormat);

// `when` in UTC with the same format, followed by "UTC": the same text on every machine, for times
// that runs are to reproduce.
std::string UtcDateTimeWithZone(std::time_t when, const char* calendarFormat);

// An ISO 8601 date and time: "2024-03-01", "2024-03-01T12:30:00" (or with a blank for the T), each
// optionally followed by "Z" or an offset "+01:00" / "-0500"; without one it is UTC. Seconds since
// the epoch; none for any other text or a field out of range.
std::optional<std::time_t> ParseIsoDateTime(std::string_view text);

}  // namespace ns
