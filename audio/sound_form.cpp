/*
 * Decides whether a sound description holds plain PCM and in what form, and derives the WAV form
 * of the same samples. PcmFormatOf() takes the form from the lpcm flags or from a row of kForms,
 * then puts both through the same checks of depth, channels and rate. Its result holds either a
 * format or a problem, and the format is set only after the last check. WavFormOf() then changes
 * byte order and signedness but not depth.
 */
#include "audio/sound_form.h"

#include <cmath>

#include "dpx/sample_form.h"
#include "platform/quicktime/core/types.h"

namespace audio {
namespace {

using qt::FOUR_CHAR_CODE;

constexpr std::uint32_t kLpcm = FOUR_CHAR_CODE("lpcm");

// A depth of 0 means the description's own sample size is used. The last column says whether the
// description's byte order may replace the row's.
constexpr CodecSoundForm kForms[] = {
    // Before 8-bit sound had an order, twos was big-endian 16-bit and sowt its byte swap.
    {FOUR_CHAR_CODE("twos"), 0, SampleKind::signedInteger, true, false},
    {FOUR_CHAR_CODE("sowt"), 0, SampleKind::signedInteger, false, false},
    {FOUR_CHAR_CODE("raw "), 0, SampleKind::unsignedInteger, true, false},
    {FOUR_CHAR_CODE("NONE"), 0, SampleKind::signedInteger, true, false},
    {FOUR_CHAR_CODE("in24"), 24, SampleKind::signedInteger, true, true},
    {FOUR_CHAR_CODE("in32"), 32, SampleKind::signedInteger, true, true},
    {FOUR_CHAR_CODE("fl32"), 32, SampleKind::floatingPoint, true, true},
    {FOUR_CHAR_CODE("fl64"), 64, SampleKind::floatingPoint, true, true},
};

// These are the depths the WAV form keeps as they are; 64 bits pass only as float, and 8, 16 and
// 24 only as integers.
bool depthOk(std::uint32_t bits, SampleKind kind) {
  if (kind == SampleKind::floatingPoint) return bits == 32 || bits == 64;
  return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

std::span<const CodecSoundForm> CodecSoundForms() { return kForms; }

bool IsPcmCodec(std::uint32_t codec) {
  if (codec == kLpcm) return true;
  for (const CodecSoundForm& row : kForms)
    if (row.codec == codec) return true;
  return false;
}

PcmFormatResult PcmFormatOf(const qt::SoundDescriptionInfo& info) {
  PcmFormatResult result;
  const std::string codec = dpx::FourCCText(info.format);
  PcmFormat format;
  // lpcm has no row in the table because its flags and fields state the whole form; the float flag
  // wins over the signed one.
  if (info.format == kLpcm) {
    const std::uint32_t flags = info.formatFlags;
    format.form.bits = info.bitsPerChannel;
    format.form.kind = (flags & qt::kLinearPCMFormatFlagIsFloat) != 0 ? SampleKind::floatingPoint
                       : (flags & qt::kLinearPCMFormatFlagIsSignedInteger) != 0 ? SampleKind::signedInteger
                                                                                : SampleKind::unsignedInteger;
    format.form.bigEndian = (flags & qt::kLinearPCMFormatFlagIsBigEndian) != 0;
    // Samples not packed into whole bytes (12 bits in 16, say) are not the WAV file's.
    if (info.framesPerPacket > 1 || (info.channels != 0 && info.bytesPerPacket != 0 &&
                                     info.bytesPerPacket != info.channels * (info.bitsPerChannel / 8))) {
      // Packed 24-bit stereo has 2 * 3 = 6 bytes a packet, so 8 bytes would end here. The size is
      // compared only when channels and bytes are both non-zero; zero channels are refused further
      // down.
      result.problem = "lpcm with " + std::to_string(info.bytesPerPacket) + " bytes a packet of " +
                       std::to_string(info.framesPerPacket) + " frames is not packed samples";
      return result;
    }
  } else {
    const CodecSoundForm* row = nullptr;
    for (const CodecSoundForm& r : kForms)
      if (r.codec == info.format) row = &r;
    if (row == nullptr) {
      // This text is also the start of longer messages: the track code appends to it when the
      // sound cannot be decoded.
      result.problem = codec + " is compressed sound";
      return result;
    }
    format.form.bits = row->bits != 0 ? row->bits : info.bitsPerChannel;
    format.form.kind = row->kind;
    // The description's byte order counts only for rows that take one and only when it is present:
    // in24 marked little-endian gives bigEndian false, while twos stays big-endian.
    format.form.bigEndian = row->endaApplies && info.littleEndian ? !*info.littleEndian : row->bigEndian;
    // 8-bit twos is signed and raw unsigned; a 16-bit raw is read as the big-endian signed samples
    // QuickTime's own player takes it for.
    if (info.format == FOUR_CHAR_CODE("raw ") && format.form.bits != 8) format.form.kind = SampleKind::signedInteger;
  }
  if (!depthOk(format.form.bits, format.form.kind)) {
    result.problem = codec + " of " + std::to_string(format.form.bits) + " bits is not a depth a WAV file holds unchanged";
    return result;
  }
  if (format.form.bits == 8 && format.form.kind == SampleKind::floatingPoint) format.form.kind = SampleKind::signedInteger;
  format.channels = info.channels;
  format.sampleRate = info.sampleRate;
  // The upper bound also keeps bytesPerFrame() small: 1024 channels of 8 bytes are 8192.
  if (format.channels == 0 || format.channels > 1024) {
    result.problem = codec + " with " + std::to_string(format.channels) + " channels";
    return result;
  }
  // The negated comparison also refuses NaN, for which a plain `< 1.0` would be false.
  if (!(format.sampleRate >= 1.0) || format.sampleRate > 4.0e6 || !std::isfinite(format.sampleRate)) {
    result.problem = codec + " at a rate of " + std::to_string(format.sampleRate) + " frames a second";
    return result;
  }
  result.format = format;
  return result;
}

// Signed big-endian 8-bit becomes unsigned, and unsigned 16-bit becomes signed; ToWavSamples()
// compares the two kinds to know whether to flip the top bit.
SoundForm WavFormOf(const SoundForm& stored) {
  SoundForm wav = stored;
  wav.bigEndian = false;
  // WAV's 8-bit samples are unsigned, every deeper integer sample signed.
  if (stored.kind != SampleKind::floatingPoint)
    wav.kind = stored.bits == 8 ? SampleKind::unsignedInteger : SampleKind::signedInteger;
  return wav;
}

std::string DescribeSoundForm(const SoundForm& form) {
  const char* kind = form.kind == SampleKind::floatingPoint     ? "float"
                     : form.kind == SampleKind::unsignedInteger ? "unsigned integer"
                                                                : "signed integer";
  std::string s = std::to_string(form.bits) + "-bit " + kind;
  // One-byte samples have no byte order, so none is named.
  if (form.bits > 8) s += form.bigEndian ? ", big-endian" : ", little-endian";
  return s;
}

}  // namespace audio
