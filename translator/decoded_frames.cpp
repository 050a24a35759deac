// The frame loop of a movie whose frames are decoded: the samples go into the movie's decoder in
// order, and each frame's file is written when its picture comes out, a few samples later (the
// decoder works on several at once). Naming, header, writing, progress and cancel are the frame
// writer's, as for copied frames.
//
// Frame k of a decoded sequence is the picture shown k-th, with the timecode of when it is shown.
// Samples of intra-only codecs decode alone: the samples of the plan's frames are sent, numbered by
// their position in the plan. Other codecs need every sample from the first, in decoding order: all
// of them are sent, numbered by sample, and their pictures (in picture order) are the sequence's
// positions, of which only the plan's range is written.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dpx/header_template.h"
#include "platform/foundation/system_log.h"
#include "translator/QTToDPXTranslator.h"
#include "translator/decoder_stream.h"

namespace {

// The largest sample handed to a decoder, far above any compressed frame (an 8K ProRes 4444 XQ frame
// takes about 30 MB): a larger one is not read into memory, and its frame cannot be got.
constexpr std::uint64_t kLargestDecodedSample = 256u << 20;

// A frame's sample bytes, or an empty span when it has none that can be read.
std::span<const std::uint8_t> SampleBytes(qt::Handle sample, std::uint32_t dataSize) {
  if (sample == nullptr || sample->data() == nullptr || dataSize == 0 ||
      dataSize > static_cast<std::uint64_t>(qt::GetHandleSize(sample))) {
    return {};
  }
  return {sample->data(), dataSize};
}

}  // namespace

std::int16_t QTToDPXTranslator::saveDecodedFrames() {
  const DecodeSettings& settings = m_options.decode;
  const codec::StreamDescription stream = translator::DecoderStreamOf(*m_myMovie);
  const std::uint64_t pictureBytes =
      std::uint64_t{codec::RowBytes(m_decodedLayout, dpx::FrameDimensionToU32(m_myMovie->frameSize().width))} *
      dpx::FrameDimensionToU32(m_myMovie->frameSize().height);
  auto refuse = [&](const std::string& why) {
    ns::NSLog(
        ns::StringWithFormat("Error: could not decode the frames of %s: %s!\n", m_sourceFilePath.c_str(), why.c_str()),
        ns::LogKind::failure);
    return fail(kStatusCannotDecode, "its frames cannot be decoded: " + why);
  };
  if (pictureBytes > 0xFFFFFFFFull - kDPXHeaderSize) {
    return refuse("a decoded frame of " + std::to_string(pictureBytes) +
                  " bytes would pass the 4 GiB a DPX header can give as its size");
  }
  std::string why;
  const codec::DecoderSettings decoderSettings{m_decodedLayout, settings.threads, settings.matrix, settings.range};
  std::unique_ptr<codec::FrameDecoder> decoder = settings.decoders->open(stream, decoderSettings, &why);
  if (!decoder) return refuse(why);
  const bool standAlone = decoder->picturesStandAlone();
  // Pictures that decode alone are decoded where they are written, a decoder per worker; a resumed
  // run holds each file against its picture before the job, so it keeps one decoder here.
  if (standAlone && pool().workers() > 1 && !m_options.plan.resume) {
    decoder.reset();
    return saveDecodedFramesOnWorkers(stream, decoderSettings);
  }
  if (!standAlone && m_options.plan.shownFrames) return saveDecodedShownFrames(*decoder, refuse);

  const std::int32_t first = m_plan.first();
  const std::int32_t end = first + m_plan.count();
  bool stop = false;
  // Hands over the frames whose outcome is known; stops the loop on a file that could not be
  // created, a cancel (both told as the files come back), or (decoding every sample) once the
  // range is done.
  auto writeReady = [&] {
    while (!stop) {
      const std::optional<codec::DecodedFrame> decoded = decoder->next();
      if (!decoded) return;
      const auto position = static_cast<std::int32_t>(decoded->frame);
      if (position < first || position >= end) continue;
      saveDecodedFrame(m_plan.at(position), *decoded);
      stop = m_stopped || (!standAlone && position == end - 1);
    }
  };

  const std::int32_t from = standAlone ? first : 0;
  const std::int32_t to = standAlone ? end : m_plan.sequenceLength();
  for (std::int32_t i = from; i < to && !stop; ++i) {
    const translator::PlannedFrame planned = m_plan.at(i);
    const bool inRange = i >= first && i < end;
    if (inRange) {
      ns::NSLog(
          ns::StringWithFormat("Frame %d: %s\n", i, m_plan.pathForNumber(planned.number + m_frameCountOffset).c_str()));
    }
    // Pictures that decode alone are sent in the order they are shown; the others go in decoding
    // order and come out shown.
    const std::int32_t sampleIndex = standAlone && planned.movieTime < 0
                                         ? m_myMovie->presentedSampleForFrame(planned.frame)
                                         : planned.frame;
    qt::MediaSampleLocation where;
    const bool tooLarge =
        m_myMovie->sampleLocationForFrame(sampleIndex, &where) && where.size > kLargestDecodedSample;
    if (tooLarge && inRange) {
      ns::NSLog(ns::StringWithFormat("Error: frame %d: its sample of %llu bytes is too large to decode!\n", i,
                                     static_cast<unsigned long long>(where.size)));
    }
    std::uint32_t dataSize = 0;
    const qt::Handle sample = tooLarge ? nullptr : m_myMovie->pixelDataForFrame(sampleIndex, &dataSize);
    const std::span<const std::uint8_t> bytes = SampleBytes(sample, dataSize);
    if (bytes.empty()) {
      if (inRange) {
        ns::NSLog(ns::StringWithFormat("Error: could not get frame data for frame %d!\n", i), ns::LogKind::failure);
      }
      if (standAlone) {
        // Skipped, as when copying; the loop goes on after the cancel question.
        skipFrame(i);
        stop = m_stopped;
        continue;
      }
      // The decoder is told, so that it does not give a later picture this frame's place.
    }
    {
      const qt::HandleLock lock(sample);
      decoder->send(i, bytes);
    }
    writeReady();
  }
  if (!stop) {
    decoder->finish();
    writeReady();
  }
  return 0;
}

std::int16_t QTToDPXTranslator::saveDecodedShownFrames(codec::FrameDecoder& decoder,
                                                      const std::function<std::int16_t(const std::string&)>& refuse) {
  // Every sample goes in, in decoding order, numbered by sample; the n-th picture out is the one
  // shown n-th. The plan's frames follow the edit list, which shows pictures in the same order
  // (a trim) but not each of them (a sliver of one, the cut-off ones) or some twice (a held frame).
  const std::int32_t samples = m_plan.sequenceLength() > 0 ? m_myMovie->frameCount() : 0;
  std::vector<std::int32_t> shownAt(static_cast<std::size_t>(samples > 0 ? samples : 0), -1);
  for (std::int32_t k = 0; k < samples; ++k) {
    const std::int32_t s = m_myMovie->presentedSampleForFrame(k);
    if (s >= 0 && s < samples) shownAt[static_cast<std::size_t>(s)] = k;
  }
  const std::int32_t first = m_plan.first();
  const std::int32_t end = first + m_plan.count();
  std::int32_t last = -1;
  for (std::int32_t i = first; i < end; ++i) {
    const std::int32_t s = m_plan.at(i).frame;
    const std::int32_t k = s >= 0 && s < samples ? shownAt[static_cast<std::size_t>(s)] : -1;
    if (k < last) {
      return refuse(
          "its pictures depend on one another, so they come out of the decoder in the order they are shown, and its "
          "edit list shows them in another order");
    }
    last = k;
  }

  std::int32_t next = first;  // the next plan position to write
  bool stop = false;
  auto writeReady = [&] {
    while (!stop && next < end) {
      const std::optional<codec::DecodedFrame> decoded = decoder.next();
      if (!decoded) return;
      const auto shown = static_cast<std::int32_t>(decoded->frame);
      // Every plan position showing this picture; pictures no position shows are passed over.
      while (!stop && next < end && shownAt[static_cast<std::size_t>(m_plan.at(next).frame)] == shown) {
        const translator::PlannedFrame planned = m_plan.at(next++);
        ns::NSLog(ns::StringWithFormat("Frame %d: %s\n", planned.position,
                                       m_plan.pathForNumber(planned.number + m_frameCountOffset).c_str()));
        saveDecodedFrame(planned, *decoded);
        stop = m_stopped;
      }
    }
  };
  for (std::int32_t s = 0; s < samples && !stop && next < end; ++s) {
    std::uint32_t dataSize = 0;
    qt::MediaSampleLocation where;
    const bool tooLarge = m_myMovie->sampleLocationForFrame(s, &where) && where.size > kLargestDecodedSample;
    const qt::Handle sample = tooLarge ? nullptr : m_myMovie->pixelDataForFrame(s, &dataSize);
    {
      // An empty sample is still sent, so that no later picture takes its place.
      const qt::HandleLock lock(sample);
      decoder.send(s, SampleBytes(sample, dataSize));
    }
    writeReady();
  }
  if (!stop && next < end) {
    decoder.finish();
    writeReady();
  }
  // Positions whose picture never came (the decoder gave out first) are frames that could not be got.
  for (; !stop && next < end; ++next) {
    ns::NSLog(ns::StringWithFormat("Error: could not decode frame %d!\n", next), ns::LogKind::failure);
    skipFrame(next);
    stop = m_stopped;
  }
  return 0;
}

void QTToDPXTranslator::saveDecodedFrame(const translator::PlannedFrame& planned, const codec::DecodedFrame& decoded) {
  if (decoded.picture.empty()) {
    // Like a frame whose sample cannot be got: no file, and the loop goes on.
    ns::NSLog(
        ns::StringWithFormat("Error: could not decode frame %d (%s)!\n", planned.position, decoded.error.c_str()),
        ns::LogKind::failure);
    return skipFrame(planned.position);
  }
  pipeline::FrameFile file;
  file.path = m_plan.pathForNumber(planned.number + m_frameCountOffset);
  if (pool().workers() > 1) {
    // The picture is the decoder's until its next call; a worker writing it later needs its own copy.
    file.ownedBytes.assign(decoded.picture.begin(), decoded.picture.end());
    file.bytes = file.ownedBytes;
  } else {
    file.bytes = decoded.picture;
  }
  writeFrameFile(planned, std::move(file));
}
