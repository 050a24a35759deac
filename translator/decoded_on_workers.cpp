// The frame loop of an intra-only movie decoded with several workers: each sample is found here in
// the order of the plan, and the worker that takes frame k reads it into its own buffer (a copy
// here only where the movie source gives no place to read it from) and decodes it with a decoder
// of its own, converts and packs the picture into that decoder's buffer and writes the file from
// it, so that no picture is copied and the decoding spreads over the workers. Each job weighs the
// picture it writes in the pool's window (twice the workers' jobs at 1080p, more for small
// pictures); each worker holds one picture. Naming, header, progress and cancel are the frame
// writer's, as for copied frames.
#include <algorithm>
#include <cstdint>
#include <thread>
#include <memory>
#include <span>
#include <vector>

#include "dpx/header_template.h"
#include "platform/foundation/file_descriptor.h"
#include "platform/foundation/system_log.h"
#include "translator/QTToDPXTranslator.h"

namespace {

// The largest sample handed to a decoder (as decoded_frames.cpp): a larger one is not read.
constexpr std::uint64_t kLargestDecodedSample = 256u << 20;

constexpr unsigned kDecodingCores = 16;

// One decoder per worker, opened on the worker the first time it decodes; shared by the movie's
// jobs, which may outlive the loop (a pool shared by the movies of a run drains later).
struct WorkerDecoders {
  const codec::DecoderFactory* factory = nullptr;
  codec::StreamDescription stream;
  codec::DecoderSettings settings;
  std::vector<std::unique_ptr<codec::FrameDecoder>> decoders;  // by worker index, each its worker's alone
  // A decoder that kept its picture back until told that no sample follows: finished, it holds that
  // picture until the worker's next job, and a fresh one takes its place.
  std::vector<std::unique_ptr<codec::FrameDecoder>> finished;

  std::string decode(pipeline::Worker& worker, std::int64_t frame, std::span<const std::uint8_t> sample,
                     pipeline::FrameFile& file) {
    const auto k = static_cast<std::size_t>(worker.index());
    std::unique_ptr<codec::FrameDecoder>& decoder = decoders[k];
    finished[k].reset();
    std::string why;
    if (!decoder) decoder = factory->open(stream, settings, &why);
    if (!decoder) return why;
    decoder->send(frame, sample);
    std::optional<codec::DecodedFrame> decoded = decoder->next();
    if (!decoded) {
      decoder->finish();
      decoded = decoder->next();
      finished[k] = std::move(decoder);
    }
    if (!decoded) return "the decoder gave no picture";
    if (decoded->picture.empty()) return decoded->error.empty() ? "the decoder gave no picture" : decoded->error;
    file.bytes = decoded->picture;
    return {};
  }
};

}  // namespace

std::int16_t QTToDPXTranslator::saveDecodedFramesOnWorkers(const codec::StreamDescription& stream,
                                                           const codec::DecoderSettings& settings) {
  auto shared = std::make_shared<WorkerDecoders>();
  shared->factory = m_options.decode.decoders;
  shared->stream = stream;
  shared->settings = settings;
  shared->settings.onCallingThread = true;
  // The cores a movie's decoding may keep busy (up to 16, the most workers decoding takes by
  // default) shared out among the workers as slice threads, so that a few workers use them too.
  const int workers = pool().workers();
  const int cores = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, kDecodingCores));
  if (shared->settings.threads == 0) shared->settings.threads = std::max(1, cores / workers);
  shared->decoders.resize(static_cast<std::size_t>(pool().workers()));
  shared->finished.resize(static_cast<std::size_t>(pool().workers()));

  // Each job writes a picture, which the pool counts: the jobs waiting stay within its window of
  // pictures, not its window of small frames.
  const std::uint64_t pictureBytes =
      std::uint64_t{codec::RowBytes(m_decodedLayout, dpx::FrameDimensionToU32(m_myMovie->frameSize().width))} *
      dpx::FrameDimensionToU32(m_myMovie->frameSize().height);

  const std::int32_t first = m_plan.first();
  const std::int32_t end = first + m_plan.count();
  for (std::int32_t i = first; i < end && !m_stopped; ++i) {
    const translator::PlannedFrame planned = m_plan.at(i);
    const std::string path = m_plan.pathForNumber(planned.number + m_frameCountOffset);
    ns::NSLog(ns::StringWithFormat("Frame %d: %s\n", i, path.c_str()));
    // Pictures that decode alone are sent in the order they are shown.
    const std::int32_t sampleIndex =
        planned.movieTime < 0 ? m_myMovie->presentedSampleForFrame(planned.frame) : planned.frame;
    qt::MediaSampleLocation where;
    const bool located = m_myMovie->sampleLocationForFrame(sampleIndex, &where) && where.size > 0 &&
                         (where.memory != nullptr || where.fd >= 0);
    if (located && where.size > kLargestDecodedSample) {
      ns::NSLog(ns::StringWithFormat("Error: frame %d: its sample of %llu bytes is too large to decode!\n", i,
                                     static_cast<unsigned long long>(where.size)));
      ns::NSLog(ns::StringWithFormat("Error: could not get frame data for frame %d!\n", i), ns::LogKind::failure);
      skipFrame(i);
      continue;
    }
    pipeline::FrameFile file;
    file.path = path;
    if (located) {
      // Read on the worker, into its buffer, which the decoder copies from before the file is
      // written: no allocation per frame. The location holds until the job is released.
      writeFrameFile(planned, std::move(file), [shared, where, i](pipeline::Worker& worker, pipeline::FrameFile& f) {
        const std::uint8_t* bytes = where.memory;
        if (bytes == nullptr) {
          std::uint8_t* into = worker.buffer(where.size);
          if (!ns::ReadFullyAt(where.fd, where.offset, into, where.size)) return std::string("its sample cannot be read");
          bytes = into;
        }
        return shared->decode(worker, i, {bytes, static_cast<std::size_t>(where.size)}, f);
      }, pictureBytes);
      continue;
    }
    std::uint32_t dataSize = 0;
    const qt::Handle sample = m_myMovie->pixelDataForFrame(sampleIndex, &dataSize);
    if (sample == nullptr || sample->data() == nullptr || dataSize == 0 ||
        dataSize > static_cast<std::uint64_t>(qt::GetHandleSize(sample))) {
      ns::NSLog(ns::StringWithFormat("Error: could not get frame data for frame %d!\n", i), ns::LogKind::failure);
      skipFrame(i);
      continue;
    }
    // The sample's bytes go with the job: the handle is the movie source's, and changes with its
    // next read.
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    {
      const qt::HandleLock lock(sample);
      bytes = std::make_shared<const std::vector<std::uint8_t>>(sample->data(), sample->data() + dataSize);
    }
    writeFrameFile(planned, std::move(file),
                   [shared, bytes, i](pipeline::Worker& worker, pipeline::FrameFile& f) {
                     return shared->decode(worker, i, *bytes, f);
                   },
                   pictureBytes + bytes->size());
  }
  return 0;
}
