#include "codec/ffmpeg/ffmpeg_decoders.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "codec/colour_choice.h"
#include "codec/esds.h"
#include "codec/ffmpeg/av_handles.h"
#include "codec/ffmpeg/codec_table.h"
#include "codec/ffmpeg/conversion_stage.h"
#include "codec/ffmpeg/rgb_converter.h"
#include "codec/frame_order.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace codec::ffmpeg {
namespace {

std::string ErrorText(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, text, sizeof text);
  return text;
}

// A four-character code in quotes, for messages: 'apch'.
std::string QuotedFourCC(std::uint32_t code) {
  std::string s(6, '\'');
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    s[static_cast<std::size_t>(i) + 1] = c >= 0x20 && c < 0x7F ? c : '?';
  }
  return s;
}

const DescriptionExtension* FindExtension(const StreamDescription& stream, std::uint32_t type) {
  for (const DescriptionExtension& e : stream.extensions) {
    if (e.type == type) return &e;
  }
  return nullptr;
}

constexpr std::uint32_t kColr = 0x636F6C72;

// Eight frame threads decode 1080p ProRes faster than its frames can be converted and written;
// sixteen (FFmpeg's own choice on this many cores) were no faster and held 60 MB more, and how
// much more changed from run to run.
constexpr int kDefaultThreads = 8;

int ThreadsOf(const DecoderSettings& settings) {
  if (settings.onCallingThread) return std::max(settings.threads, 1);
  if (settings.threads > 0) return settings.threads;
  return std::clamp(av_cpu_count(), 1, kDefaultThreads);
}
// Pictures converted ahead of the caller: one being written while the next is converted.
constexpr std::size_t kConversionDepth = 2;
constexpr std::uint32_t kGlbl = 0x676C626C;
constexpr std::uint32_t kEsds = 0x65736473;

class FfmpegFrameDecoder final : public FrameDecoder {
 public:
  FfmpegFrameDecoder(CodecContextPtr context, const StreamDescription& stream, const DecoderSettings& settings,
                     bool reorders, bool standAlone)
      : m_context(std::move(context)),
        m_width(stream.width),
        m_height(stream.height),
        m_stage(RgbConverter(stream.width, stream.height, settings, ThreadsOf(settings), movieTag(stream)),
                kConversionDepth, settings.onCallingThread),
        m_order(reorders),
        m_standAlone(standAlone),
        m_onCallingThread(settings.onCallingThread) {}

  bool allocate() {
    m_packet.reset(av_packet_alloc());
    return m_packet != nullptr;
  }

  void send(std::int64_t frame, std::span<const std::uint8_t> sample) override {
    m_order.sent(frame);
    // An empty packet would tell the decoder that the stream has ended.
    if (sample.empty()) {
      m_order.failed("the sample is empty");
      return;
    }
    if (sample.size() > static_cast<std::size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) {
      m_order.failed("the sample is too large to decode");
      return;
    }
    // The decoder's threads keep the packet after this call returns, so it holds its own copy,
    // with the zeroed padding FFmpeg's bitstream readers may read into.
    AVBufferRef* bytes = packetBuffer(sample.size());
    if (bytes == nullptr) {
      m_order.failed("no memory for the sample");
      return;
    }
    m_packet->buf = bytes;
    m_packet->data = bytes->data;
    m_packet->size = static_cast<int>(sample.size());
    std::memcpy(bytes->data, sample.data(), sample.size());
    std::memset(bytes->data + sample.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
    m_packet->pts = frame;
    m_packet->dts = frame;
    // Every sample of a codec whose pictures stand alone is a key frame, and is marked so: FFmpeg's
    // PNG decoder adds an unmarked picture to the one before it (its own delta frames), which gave
    // every PNG frame after the first the sum of two pictures.
    m_packet->flags = m_standAlone ? AV_PKT_FLAG_KEY : 0;
    int err = avcodec_send_packet(m_context.get(), m_packet.get());
    if (err == AVERROR(EAGAIN)) {
      // The caller left pictures inside; take them out to make room.
      while (pull()) {
      }
      err = avcodec_send_packet(m_context.get(), m_packet.get());
    }
    av_packet_unref(m_packet.get());
    if (err < 0) m_order.failed(ErrorText(err));
  }

  void finish() override {
    if (m_finishing) return;
    m_finishing = true;
    const int err = avcodec_send_packet(m_context.get(), nullptr);
    if (err < 0 && err != AVERROR_EOF) {
      m_drained = true;
      settleTheRest();
    }
  }

  bool picturesStandAlone() const override { return m_standAlone; }

  std::optional<DecodedFrame> next() override {
    // Settled outcomes go to the conversion stage while it has room.
    while (!m_stage.full()) {
      if (m_settled.empty() && !pull()) break;
      if (m_settled.empty()) continue;
      Settled s = std::move(m_settled.front());
      m_settled.pop_front();
      m_stage.push(std::move(s.outcome), std::move(s.picture));
    }
    // The oldest is waited for only when the stage is full or nothing more can come; otherwise the
    // caller goes on (sending the next sample, writing) while it is converted.
    return m_stage.take(m_stage.full() || m_drained || m_onCallingThread, &m_spare);
  }

 private:
  struct Settled {
    FrameOrder::Outcome outcome;
    FramePtr picture;  // set for the outcome that has a picture
  };

  static std::optional<ColourTag> movieTag(const StreamDescription& stream) {
    const DescriptionExtension* colr = FindExtension(stream, kColr);
    return colr ? ParseColourTag(colr->payload) : std::nullopt;
  }

  // A block for a sample's bytes and their padding, from a pool: a new block for every sample would
  // leave the heap fragmented, and a long movie's peak memory above a short one's. The pool's
  // blocks grow with the largest sample seen; a pool replaced is freed once its blocks come back.
  AVBufferRef* packetBuffer(std::size_t size) {
    const std::size_t needed = size + AV_INPUT_BUFFER_PADDING_SIZE;
    if (needed > m_packetBlockSize || !m_packetPool) {
      const std::size_t block = needed + needed / 4;
      if (block > static_cast<std::size_t>(INT32_MAX)) return nullptr;
      m_packetPool.reset(av_buffer_pool_init(block, nullptr));
      m_packetBlockSize = m_packetPool ? block : 0;
    }
    return m_packetPool ? av_buffer_pool_get(m_packetPool.get()) : nullptr;
  }

  // Every frame still in flight failed.
  void settleTheRest() {
    std::deque<FrameOrder::Outcome> outcomes;
    m_order.finished(&outcomes);
    for (FrameOrder::Outcome& o : outcomes) m_settled.push_back({std::move(o), nullptr});
  }

  FramePtr freshFrame() {
    if (!m_spare.empty()) {
      FramePtr f = std::move(m_spare.back());
      m_spare.pop_back();
      return f;
    }
    return FramePtr(av_frame_alloc());
  }

  void recycle(FramePtr f) {
    if (!f) return;
    av_frame_unref(f.get());
    if (m_spare.size() < 2) m_spare.push_back(std::move(f));
  }

  std::string damageOf(const AVFrame& f) const {
    if (f.width != m_width || f.height != m_height) {
      return "the decoded picture is " + std::to_string(f.width) + "x" + std::to_string(f.height) +
             ", the movie's description says " + std::to_string(m_width) + "x" + std::to_string(m_height);
    }
    if (f.decode_error_flags != 0 || (f.flags & AV_FRAME_FLAG_CORRUPT) != 0) {
      return "the sample is damaged: the decoder could only conceal errors in its picture";
    }
    return {};
  }

  // Takes one result out of the decoder into m_settled. False when it has none for now.
  bool pull() {
    if (m_drained) return false;
    FramePtr f = freshFrame();
    if (!f) {
      m_order.failed("no memory for a decoded picture");
      return false;
    }
    const int err = avcodec_receive_frame(m_context.get(), f.get());
    if (err == AVERROR(EAGAIN)) {
      recycle(std::move(f));
      return false;
    }
    if (err == AVERROR_EOF) {
      recycle(std::move(f));
      m_drained = true;
      settleTheRest();
      return true;
    }
    if (err < 0) {
      recycle(std::move(f));
      m_order.failed(ErrorText(err));
      // Each error stands for a sample the decoder took; more of them than samples in flight means
      // it has stopped working, and the frames left are failed instead of asked for again.
      if (++m_errorsInRow > m_order.inFlight() + 1) {
        m_drained = true;
        settleTheRest();
      }
      return true;
    }
    m_errorsInRow = 0;
    const std::optional<std::int64_t> carried =
        f->pts != AV_NOPTS_VALUE ? std::optional<std::int64_t>(f->pts) : std::nullopt;
    std::deque<FrameOrder::Outcome> outcomes;
    m_order.picture(carried, damageOf(*f), &outcomes);
    for (FrameOrder::Outcome& o : outcomes) {
      Settled s{std::move(o), nullptr};
      if (s.outcome.picture) s.picture = std::move(f);
      m_settled.push_back(std::move(s));
    }
    recycle(std::move(f));
    return true;
  }

  CodecContextPtr m_context;
  BufferPoolPtr m_packetPool;
  std::size_t m_packetBlockSize = 0;
  PacketPtr m_packet;
  int m_width;
  int m_height;
  ConversionStage m_stage;
  FrameOrder m_order;
  bool m_standAlone;
  bool m_onCallingThread;
  std::deque<Settled> m_settled;
  std::vector<FramePtr> m_spare;
  std::size_t m_errorsInRow = 0;
  bool m_finishing = false;
  bool m_drained = false;
};

}  // namespace

bool FfmpegDecoderFactory::canDecode(std::uint32_t codecType) const {
  const std::optional<CodecEntry> entry = FindCodec(codecType);
  return entry && avcodec_find_decoder(entry->id) != nullptr;
}

std::unique_ptr<FrameDecoder> FfmpegDecoderFactory::open(const StreamDescription& stream,
                                                         const DecoderSettings& settings, std::string* why) const {
  const std::string name = QuotedFourCC(stream.codecType);
  const std::optional<CodecEntry> entry = FindCodec(stream.codecType);
  const AVCodec* decoder = entry ? avcodec_find_decoder(entry->id) : nullptr;
  if (decoder == nullptr) {
    *why = "this build has no decoder for codec " + name;
    return nullptr;
  }
  if (stream.width <= 0 || stream.height <= 0) {
    *why = "the movie's description gives no picture size";
    return nullptr;
  }
  CodecContextPtr context(avcodec_alloc_context3(decoder));
  if (!context) {
    *why = "no memory for the decoder";
    return nullptr;
  }
  AVCodecContext* c = context.get();
  c->width = stream.width;
  c->height = stream.height;
  // FFmpeg keeps four-character codes least significant byte first.
  c->codec_tag = __builtin_bswap32(stream.codecType);
  c->bits_per_coded_sample = stream.depth;
  c->thread_count = ThreadsOf(settings);
  // Slice threads give each picture back from the call that decodes it; frame threads hold pictures.
  c->thread_type = settings.onCallingThread ? FF_THREAD_SLICE : FF_THREAD_FRAME | FF_THREAD_SLICE;

  const DescriptionExtension* setup =
      entry->configuration != 0 ? FindExtension(stream, entry->configuration) : FindExtension(stream, kGlbl);
  if (entry->configuration != 0 && entry->configurationRequired && setup == nullptr) {
    *why = "the movie's description of codec " + name + " has no " + QuotedFourCC(entry->configuration) + " record";
    return nullptr;
  }
  std::vector<std::uint8_t> setupBytes;
  if (setup != nullptr && setup->type == kEsds) {
    std::optional<std::vector<std::uint8_t>> info = DecoderSpecificInfoOf(setup->payload, why);
    if (!info) return nullptr;
    setupBytes = std::move(*info);
  } else if (setup != nullptr) {
    setupBytes = setup->payload;
  }
  if (!setupBytes.empty()) {
    const std::size_t size = setupBytes.size();
    if (size > static_cast<std::size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) {
      *why = "the codec's set-up record is too large";
      return nullptr;
    }
    c->extradata = static_cast<std::uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
    if (c->extradata == nullptr) {
      *why = "no memory for the decoder";
      return nullptr;
    }
    std::memcpy(c->extradata, setupBytes.data(), size);
    c->extradata_size = static_cast<int>(size);
  }
  if (const int err = avcodec_open2(c, decoder, nullptr); err < 0) {
    *why = "the decoder for codec " + name + " cannot be opened (" + ErrorText(err) + ")";
    return nullptr;
  }
  const AVCodecDescriptor* described = avcodec_descriptor_get(entry->id);
  const bool reorders = described != nullptr && (described->props & AV_CODEC_PROP_REORDER) != 0;
  const bool standAlone =
      entry->samplesStandAlone || (described != nullptr && (described->props & AV_CODEC_PROP_INTRA_ONLY) != 0);
  auto result = std::make_unique<FfmpegFrameDecoder>(std::move(context), stream, settings, reorders, standAlone);
  if (!result->allocate()) {
    *why = "no memory for the decoder";
    return nullptr;
  }
  return result;
}

void SilenceLibraryMessages() { av_log_set_level(AV_LOG_QUIET); }

}  // namespace codec::ffmpeg
