// Timecode arithmetic of the timecode media handler: frame numbers <-> timecode labels and the
// counted text of a label, for a TimeCodeDef's counting (labels a second, drop-frame, 24-hour wrap,
// negative times, counter form). The label arithmetic is timecode::Counting's; this adds what only
// a definition has: hours up to 255 without tc24HourMax, negative labels, counters.
#pragma once

#include "platform/memory/handle.h"
#include "platform/quicktime/core/types.h"
#include "timecode/timecode.h"

namespace qt {

// noErr when the definition can count labels; paramErr when it cannot (numFrames 0, unless it is a
// counter definition, which needs no labels). The conversions below give 0 / a zero record for a
// definition that fails this check, so callers that report a status check it first.
OSErr TimeCodeDefStatus(const TimeCodeDef& def);

// Labels dropped at the start of each minute that is not a multiple of ten: 2 for every 30 labels a
// second (2 at 30, 4 at 60); 0 without tcDropFrame or below 30 labels a second.
int DroppedLabelsPerMinute(const TimeCodeDef& def);

// The definition's counting in the timecode type's terms: numFrames labels a second, the dropped
// labels above. The SMPTE 12M word of a frame of this definition is
// timecode::Timecode(rate, CountingOf(def), frame).word().
timecode::Counting CountingOf(const TimeCodeDef& def);

// Frame number of a label, counted from 00:00:00:00. Minutes bit 7 makes it negative when the
// definition allows negative times (tcNegTimesOK) and is ignored otherwise. Counter definitions
// return the record's counter.
long FrameNumberFromTimeCode(const TimeCodeDef& def, const TimeCodeRecord& rec);

// Label of a frame number. With tc24HourMax the count wraps after 24 hours; without it the hours go
// on up to 255 and then wrap. A negative frame number gives a negative label (minutes bit 7) when the
// definition allows negative times, otherwise it wraps back from 24 hours. Counter definitions get
// the frame number in counter form.
TimeCodeRecord TimeCodeFromFrameNumber(const TimeCodeDef& def, long frameNumber);

// Counted text: a length byte, then "HH:MM:SS:FF" (';' before the frames for drop-frame, a leading
// '-' for a negative label), or the decimal counter for a counter definition.
void TimeCodeToCountedString(const TimeCodeDef& def, const TimeCodeRecord& rec, unsigned char out[32]);

}  // namespace qt
