// Local date and time as text, with the C library's time zone abbreviation.
#pragma once

#include <ctime>
#include <string>

namespace ns {

// The calendar format commonly used for DPX creation times: year:month:day:hour:minute:second.
inline constexpr char kDPXCalendarFormat[] = "%Y:%m:%d:%H:%M:%S";

// `when` in local time formatted with the strftime format `calendarFormat`, followed directly by the
// local time zone abbreviation (%Z) in force at that moment ("2024:03:01:12:30:00CET"). TZ as the C
// library reads it; the caller runs tzset() after changing it.
std::string LocalDateTimeWithZone(std::time_t when, const char* calendarFormat);

}  // namespace ns
