// The chunks that place a Broadcast WAV file on its pictures' timecode: 'bext' (EBU Tech 3285,
// version 1: description, originator, date and time, and the time reference, the samples since
// midnight of the first frame's timecode) and 'iXML' (the timecode rate and drop-frame flag, and
// the same time reference, for conform tools that read iXML rather than bext).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "timecode/timecode.h"

namespace audio {

struct BroadcastFacts {
  std::string description;  // at most 256 bytes are kept
  std::string originator = "mov2dpx";
  std::string originatorReference;
  std::string date;  // "yyyy-mm-dd"
  std::string time;  // "hh:mm:ss"
  std::uint64_t timeReference = 0;
  std::uint32_t sampleRate = 48000;
  // The timecode the time reference counts: labels a second as a ratio (30000/1001), drop-frame.
  std::uint32_t timecodeRateNumerator = 0;  // 0: no timecode
  std::uint32_t timecodeRateDenominator = 1;
  bool dropFrame = false;
  std::string trackName;  // iXML's track name (a channel's name for a file per channel)
};

// The chunks' bodies (without the chunk header).
std::vector<std::uint8_t> BextChunkBody(const BroadcastFacts& facts);
std::vector<std::uint8_t> IxmlChunkBody(const BroadcastFacts& facts, std::uint32_t channels);

// The bext time reference: the samples at `sampleRate` since midnight of a timecode, its frames
// since 00:00:00:00 in its own counting (drop-frame labels counted out, frame pairs above 30 labels
// a second) each lasting one frame of its rate; rounded to the nearest sample.
std::uint64_t SamplesSinceMidnight(const timecode::Timecode& tc, double sampleRate);

}  // namespace audio
