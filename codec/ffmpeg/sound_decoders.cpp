/*
 * Decodes compressed sound packets with libavcodec and hands them back as interleaved PCM. A
 * stream's four-character code, and for mp4a its set-up bytes too, picks the codec; a context is
 * then opened from the description, either just to learn the form of its samples or to be owned by
 * a decoder. Each packet sent is decoded at once, and whatever frames come out are converted and
 * queued until next() takes them. After the last packet, finish() has to be called to get the
 * frames the codec still holds.
 */
#include "codec/ffmpeg/sound_decoders.h"

#include <cmath>
#include <cstring>
#include <deque>

#include "codec/ffmpeg/av_handles.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

namespace codec::ffmpeg {
namespace {

// Packs a four-letter literal with its first character in the top byte, the way the stream
// descriptions store formatType: Code("mp4a") is 0x6D703461. The array reference of five (four
// letters and the terminator) makes a literal of another length fail to compile. Going through
// unsigned char keeps a character above 0x7F from sign-extending over its neighbours.
constexpr std::uint32_t Code(const char (&c)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(c[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c[3]));
}

struct SoundCodec {
  std::uint32_t formatType;
  AVCodecID id;
};
// mp4a stands here for AAC alone; the overload of idOf that takes the whole stream moves ALS
// streams to their own codec.
constexpr SoundCodec kCodecs[] = {
    {Code("mp4a"), AV_CODEC_ID_AAC}, {Code("ac-3"), AV_CODEC_ID_AC3}, {Code("ec-3"), AV_CODEC_ID_EAC3},
    {Code(".mp3"), AV_CODEC_ID_MP3}, {Code("alac"), AV_CODEC_ID_ALAC},
};

AVCodecID idOf(std::uint32_t formatType) {
  for (const SoundCodec& c : kCodecs)
    if (c.formatType == formatType) return c.id;
  return AV_CODEC_ID_NONE;
}

// The MPEG-4 audio object type an AudioSpecificConfig starts with (five bits, 31 escaping to 32
// plus six more); 0 when too short.
int objectTypeOf(const std::vector<std::uint8_t>& config) {
  if (config.empty()) return 0;
  const int first = config[0] >> 3;
  if (first != 31) return first;
  // The escaped type's six bits straddle two bytes, three in each, so one byte is not enough.
  if (config.size() < 2) return 0;
  // For F8 80 the first five bits are 31, the next six are 000100, and the type is 32 + 4 = 36,
  // which is ALS.
  return 32 + (((config[0] & 0x07) << 3) | (config[1] >> 5));
}

// mp4a holds any MPEG-4 audio: lossless ALS (object type 36) goes to its own decoder.
AVCodecID idOf(const SoundStreamDescription& stream) {
  // The configuration is parsed only for mp4a, since other formats keep different bytes there
  // (alac its whole atom), which would give a meaningless object type.
  const AVCodecID id = idOf(stream.formatType);
  constexpr int kAls = 36;
  if (id == AV_CODEC_ID_AAC && objectTypeOf(stream.configuration) == kAls) return AV_CODEC_ID_MP4ALS;
  return id;
}

// A codec marked lossy, or marked both (DTS, WavPack: a stream may be either), is taken as lossy.
bool lossyCodec(AVCodecID id) {
  const AVCodecDescriptor* codec = avcodec_descriptor_get(id);
  // A codec without a descriptor, such as AV_CODEC_ID_NONE for a format outside the table, also
  // counts as lossy.
  return codec == nullptr || (codec->props & AV_CODEC_PROP_LOSSLESS) == 0 || (codec->props & AV_CODEC_PROP_LOSSY) != 0;
}

std::string errorText(int e) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(e, text, sizeof text);
  return text;
}

// One decoded sample as a float in [-1, 1] (integers by their full scale).
double sampleAt(const AVFrame& f, int channel, int i) {
  const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(f.format)) != 0;
  const int channels = f.ch_layout.nb_channels;
  // Planar frames keep one buffer per channel, packed ones a single interleaved buffer. In packed
  // stereo, sample 3 of channel 1 is at index 3 * 2 + 1 = 7. extended_data also reaches the planes
  // of frames with more channels than data has room for.
  const std::uint8_t* base = planar ? f.extended_data[channel] : f.extended_data[0];
  const int index = planar ? i : i * channels + channel;
  switch (av_get_packed_sample_fmt(static_cast<AVSampleFormat>(f.format))) {
    case AV_SAMPLE_FMT_FLT: {
      float v;
      std::memcpy(&v, base + 4 * index, 4);
      return v;
    }
    case AV_SAMPLE_FMT_DBL: {
      double v;
      std::memcpy(&v, base + 8 * index, 8);
      return v;
    }
    case AV_SAMPLE_FMT_S16: {
      std::int16_t v;
      std::memcpy(&v, base + 2 * index, 2);
      return v / 32768.0;
    }
    case AV_SAMPLE_FMT_S32: {
      std::int32_t v;
      std::memcpy(&v, base + 4 * index, 4);
      // A double holds every 32-bit integer exactly, and the divisor is a power of two, so
      // convert() can scale the value back without loss.
      return v / 2147483648.0;
    }
    case AV_SAMPLE_FMT_U8:
      return (base[index] - 128) / 128.0;
    default:
      return 0;
  }
}

class FfmpegSoundDecoder final : public SoundDecoder {
 public:
  FfmpegSoundDecoder(CodecContextPtr context, PcmFormat format)
      : context_(std::move(context)), format_(format), packet_(av_packet_alloc()), frame_(av_frame_alloc()) {}

  // The constructor cannot return an allocation failure, so the factory's open() asks here before
  // giving the decoder out.
  bool ready() const { return packet_ && frame_; }

  void send(std::int64_t packet, std::span<const std::uint8_t> bytes) override {
    if (av_new_packet(packet_.get(), static_cast<int>(bytes.size())) < 0) {
      fail(packet, "no memory for a packet");
      return;
    }
    if (!bytes.empty()) std::memcpy(packet_->data, bytes.data(), bytes.size());
    // The packet's number travels through the codec as its timestamp; convert() reads it back from
    // the frame to tell which packet the sound belongs to.
    packet_->pts = packet;
    const int e = avcodec_send_packet(context_.get(), packet_.get());
    // The codec has taken its own reference by now, or refused the packet; either way this one is
    // released so that packet_ can be filled again.
    av_packet_unref(packet_.get());
    if (e < 0) {
      fail(packet, "packet " + std::to_string(packet) + " cannot be decoded: " + errorText(e));
      return;
    }
    // Emptying the codec after each packet leaves it room to accept the next one.
    drain();
  }

  void finish() override {
    // A null packet tells the codec that the stream has ended, so it releases the frames it was
    // holding back.
    avcodec_send_packet(context_.get(), nullptr);
    drain();
  }

  std::optional<DecodedSound> next() override {
    if (ready_.empty()) return std::nullopt;
    // The entry is moved into current_ before it leaves the queue because out.pcm is only a view:
    // the bytes must outlive this call, and they last until a later next() replaces them.
    current_ = std::move(ready_.front());
    ready_.pop_front();
    DecodedSound out;
    out.packet = current_.packet;
    out.frames = current_.frames;
    out.pcm = current_.pcm;
    out.error = current_.error;
    return out;
  }

 private:
  struct Ready {
    std::int64_t packet = 0;
    std::uint32_t frames = 0;
    std::vector<std::uint8_t> pcm;
    std::string error;
  };

  // Failures share the queue with decoded sound, with no frames and empty pcm, so next() reports
  // them after what was queued before.
  void fail(std::int64_t packet, std::string why) {
    Ready r;
    r.packet = packet;
    r.error = std::move(why);
    ready_.push_back(std::move(r));
  }

  void drain() {
    while (avcodec_receive_frame(context_.get(), frame_.get()) == 0) {
      ready_.push_back(convert(*frame_));
      av_frame_unref(frame_.get());
    }
  }

  Ready convert(const AVFrame& f) {
    Ready r;
    r.packet = f.pts;
    r.frames = static_cast<std::uint32_t>(f.nb_samples);
    const int channels = f.ch_layout.nb_channels;
    const std::size_t width = format_ == PcmFormat::kSigned16 ? 2 : format_ == PcmFormat::kSigned24 ? 3 : 4;
    const double full = format_ == PcmFormat::kSigned16   ? 32768.0
                        : format_ == PcmFormat::kSigned24 ? 8388608.0
                                                          : 2147483648.0;
    r.pcm.resize(static_cast<std::size_t>(f.nb_samples) * static_cast<std::size_t>(channels) * width);
    std::uint8_t* to = r.pcm.data();
    for (int i = 0; i < f.nb_samples; ++i) {
      for (int c = 0; c < channels; ++c, to += width) {
        const double v = sampleAt(f, c, i);
        // Floats are written as they are, neither scaled nor clamped, so peaks beyond 1 survive.
        if (format_ == PcmFormat::kFloat32) {
          const auto s = static_cast<float>(v);
          std::memcpy(to, &s, 4);
          continue;
        }
        // Rounded to the nearest step and held to the range, as ffmpeg's own conversion does.
        const double scaled = std::nearbyint(v * full);
        // The positive end has one step fewer than the negative: in 16 bits, 1.0 scales to 32768
        // and is held to 32767, while -1.0 gives -32768 unchanged. Clamping happens in double,
        // before the cast, as 2147483648 would not fit an int32.
        const auto s = static_cast<std::int32_t>(scaled >= full ? full - 1 : scaled < -full ? -full : scaled);
        // Lowest byte first: 0.5 in 24 bits is 0x400000, stored as 00 00 40.
        for (std::size_t b = 0; b < width; ++b) to[b] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(s) >> (8 * b));
      }
    }
    return r;
  }

  CodecContextPtr context_;
  PcmFormat format_;
  PacketPtr packet_;
  FramePtr frame_;
  std::deque<Ready> ready_;
  Ready current_;
};

// A decoder context opened for the stream: the codec's set-up read, the decoded form known.
CodecContextPtr openContext(const SoundStreamDescription& stream, std::string* why) {
  const AVCodec* decoder = avcodec_find_decoder(idOf(stream));
  if (decoder == nullptr) {
    *why = "no decoder for this sound";
    return nullptr;
  }
  CodecContextPtr context(avcodec_alloc_context3(decoder));
  if (!context) {
    *why = "no memory for a decoder";
    return nullptr;
  }
  // These fields and the set-up bytes must be in place before avcodec_open2, which is when the
  // decoder reads them.
  context->sample_rate = static_cast<int>(stream.sampleRate);
  av_channel_layout_default(&context->ch_layout, static_cast<int>(stream.channels));
  if (!stream.configuration.empty()) {
    // The buffer must come from FFmpeg's allocator because the context owns it and frees it. The
    // zeroed padding is required since FFmpeg's bit readers may read past the end of the data.
    context->extradata = static_cast<std::uint8_t*>(av_mallocz(stream.configuration.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (context->extradata == nullptr) {
      *why = "no memory for the decoder's set-up";
      return nullptr;
    }
    std::memcpy(context->extradata, stream.configuration.data(), stream.configuration.size());
    context->extradata_size = static_cast<int>(stream.configuration.size());
  }
  context->pkt_timebase = AVRational{1, static_cast<int>(stream.sampleRate)};
  if (const int e = avcodec_open2(context.get(), decoder, nullptr); e < 0) {
    *why = "the decoder does not take this sound: " + errorText(e);
    return nullptr;
  }
  return context;
}

}  // namespace

bool FfmpegSoundDecoderFactory::canDecode(std::uint32_t formatType) const {
  const AVCodecID id = idOf(formatType);
  // A codec in the table may still have no decoder in the FFmpeg library in use, so both are
  // checked.
  return id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) != nullptr;
}

std::optional<PcmFormat> FfmpegSoundDecoderFactory::sourceForm(const SoundStreamDescription& stream,
                                                               std::string* why) const {
  // This context is opened only to be questioned and is closed again on return.
  const CodecContextPtr context = openContext(stream, why);
  if (!context) return std::nullopt;
  // The decoders of this table tell their samples' form once opened, from the set-up bytes.
  if (lossyCodec(context->codec_id)) return PcmFormat::kSigned24;
  const AVSampleFormat packed = av_get_packed_sample_fmt(context->sample_fmt);
  if (packed == AV_SAMPLE_FMT_FLT || packed == AV_SAMPLE_FMT_DBL) return PcmFormat::kFloat32;
  // Lossless sound of 16 bits also gets the 24-bit form, which holds it exactly; only a reported
  // depth above 24 needs four bytes.
  return context->bits_per_raw_sample > 24 ? PcmFormat::kSigned32 : PcmFormat::kSigned24;
}

bool FfmpegSoundDecoderFactory::lossy(const SoundStreamDescription& stream) const { return lossyCodec(idOf(stream)); }

std::unique_ptr<SoundDecoder> FfmpegSoundDecoderFactory::open(const SoundStreamDescription& stream, PcmFormat format,
                                                              std::string* why) const {
  CodecContextPtr context = openContext(stream, why);
  if (!context) return nullptr;
  auto d = std::make_unique<FfmpegSoundDecoder>(std::move(context), format);
  if (!d->ready()) {
    *why = "no memory for a decoder";
    return nullptr;
  }
  return d;
}

}  // namespace codec::ffmpeg
