/*
 * Builds the bodies of the two chunks as byte vectors from one BroadcastFacts, and computes the
 * sample count that both carry. SamplesSinceMidnight turns a timecode into a value fit for
 * timeReference; BextChunkBody stores it as binary at fixed offsets, IxmlChunkBody as decimal
 * text. Both split the 64-bit count into two 32-bit halves, so the two chunks agree when given the
 * same facts.
 */
#include "audio/broadcast_chunks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace audio {
namespace {

__extension__ using i128 = __int128;  // exact products of frames, durations and rates

constexpr std::size_t kBextSize = 602;  // version 1, without coding history

// Longer text is cut to the field's width. Shorter text leaves the zeros of the buffer behind it,
// and text that fills the field has no terminator.
void putText(std::vector<std::uint8_t>& to, std::size_t offset, std::size_t width, const std::string& text) {
  std::memcpy(to.data() + offset, text.data(), std::min(width, text.size()));
}

void putLE32(std::vector<std::uint8_t>& to, std::size_t offset, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) to[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Enough for text between tags; quotes are left alone, so the result is not meant for attribute
// values.
std::string escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace

// Each offset is the previous one plus its width: 256 + 32 = 288, 288 + 32 = 320, 320 + 10 = 330,
// 330 + 8 = 338. The low half of the time reference comes first.
std::vector<std::uint8_t> BextChunkBody(const BroadcastFacts& f) {
  std::vector<std::uint8_t> b(kBextSize, 0);
  putText(b, 0, 256, f.description);
  putText(b, 256, 32, f.originator);
  putText(b, 288, 32, f.originatorReference);
  putText(b, 320, 10, f.date);
  putText(b, 330, 8, f.time);
  putLE32(b, 338, static_cast<std::uint32_t>(f.timeReference));
  putLE32(b, 342, static_cast<std::uint32_t>(f.timeReference >> 32));
  b[346] = 1;  // version 1: UMID and reserved bytes zero
  return b;
}

std::vector<std::uint8_t> IxmlChunkBody(const BroadcastFacts& f, std::uint32_t channels) {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML>\n<IXML_VERSION>1.61</IXML_VERSION>\n";
  x += "<NOTE>" + escaped(f.description) + "</NOTE>\n<SPEED>\n";
  // A zero numerator leaves out the rate and the flag together; the sample count below is still
  // written.
  if (f.timecodeRateNumerator != 0) {
    x += "<TIMECODE_RATE>" + std::to_string(f.timecodeRateNumerator) + "/" + std::to_string(f.timecodeRateDenominator) +
         "</TIMECODE_RATE>\n";
    x += std::string("<TIMECODE_FLAG>") + (f.dropFrame ? "DF" : "NDF") + "</TIMECODE_FLAG>\n";
  }
  x += "<FILE_SAMPLE_RATE>" + std::to_string(f.sampleRate) + "</FILE_SAMPLE_RATE>\n";
  x += "<TIMESTAMP_SAMPLE_RATE>" + std::to_string(f.sampleRate) + "</TIMESTAMP_SAMPLE_RATE>\n";
  // A count of 5000000000 gives HI 1 and LO 705032704.
  x += "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>" + std::to_string(f.timeReference >> 32) +
       "</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>\n";
  x += "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>" + std::to_string(f.timeReference & 0xFFFFFFFFu) +
       "</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>\n";
  x += "</SPEED>\n<TRACK_LIST>\n<TRACK_COUNT>" + std::to_string(channels) + "</TRACK_COUNT>\n";
  for (std::uint32_t c = 1; c <= channels; ++c) {
    x += "<TRACK><CHANNEL_INDEX>" + std::to_string(c) + "</CHANNEL_INDEX><INTERLEAVE_INDEX>" + std::to_string(c) +
         "</INTERLEAVE_INDEX>";
    // One name cannot tell several channels apart, so it is written only for a single-channel
    // file.
    if (!f.trackName.empty() && channels == 1) x += "<NAME>" + escaped(f.trackName) + "</NAME>";
    x += "</TRACK>\n";
  }
  x += "</TRACK_LIST>\n</BWFXML>\n";
  return {x.begin(), x.end()};
}

std::uint64_t SamplesSinceMidnight(const timecode::Timecode& tc, double sampleRate) {
  const std::int64_t frame = tc.frame();
  const timecode::Rate rate = tc.rate();
  // Written as a negation so that a NaN sample rate also gives 0.
  if (frame <= 0 || rate.num <= 0 || rate.den <= 0 || !(sampleRate > 0)) return 0;
  // Whole-number rates (every usual one) are counted exactly.
  const auto samples = static_cast<std::int64_t>(sampleRate);
  if (static_cast<double>(samples) == sampleRate) {
    // Half the divisor is added to round to nearest. Frame 1 at 30000/1001 and 48000 Hz: 48048000
    // + 15000, divided by 30000, gives 1602 (1601.6 before rounding).
    const i128 n = static_cast<i128>(frame) * rate.den * samples;
    return static_cast<std::uint64_t>((n + rate.num / 2) / rate.num);
  }
  const long double seconds = static_cast<long double>(frame) * rate.den / rate.num;
  return static_cast<std::uint64_t>(std::llround(seconds * sampleRate));
}

}  // namespace audio
