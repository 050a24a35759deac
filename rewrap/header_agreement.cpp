/*
 * Holds each file's header against the first file's, field by field, and walks the numbered runs
 * of a sequence to do this for every frame. A comparison ends at the first difference and reports
 * both values. ForEachFrame reads one header at a time and passes it on only once it agrees, so a
 * caller checks the sequence and does its own work in a single pass.
 */
#include "rewrap/header_agreement.h"

#include <cstdint>
#include <limits>

#include "dpx/sample_form.h"

namespace rewrap {
namespace {

const char* orderName(dpx::ByteOrder o) { return o == dpx::ByteOrder::bigEndian ? "big-endian" : "little-endian"; }

std::string codecText(const std::optional<std::uint32_t>& codec) { return codec ? dpx::FourCCText(*codec) : "none"; }

}  // namespace

bool ReadAgreeingHeader(const RewrapPlan& plan, const std::string& path, dpx::HeaderReading* r, std::string* problem) {
  std::string why;
  if (!dpx::ReadHeaderFile(path, r, &why)) {
    if (problem) *problem = path + ": " + why;
    return false;
  }
  const dpx::HeaderReading& f = plan.first;
  const DPXImageInfoHeader& a = f.header.imageInfo;
  const DPXImageInfoHeader& b = r->header.imageInfo;
  // Only the first image element is compared in detail; for further ones just their count has to
  // match.
  const DPXImageElementHeader& ea = a.imageElement[0];
  const DPXImageElementHeader& eb = b.imageElement[0];
  // Returns false so that each check below can report and leave in one statement; `problem` may be
  // null.
  auto differs = [&](const char* what, const std::string& first, const std::string& here) {
    if (problem) *problem = path + ": " + what + " " + here + ", the first file's is " + first;
    return false;
  };
  if (a.pixelsPerLine != b.pixelsPerLine || a.numLines != b.numLines)
    return differs("frame size", std::to_string(a.pixelsPerLine) + "x" + std::to_string(a.numLines),
                   std::to_string(b.pixelsPerLine) + "x" + std::to_string(b.numLines));
  if (a.numImageElements != b.numImageElements)
    return differs("image element count", std::to_string(a.numImageElements), std::to_string(b.numImageElements));
  if (ea.descriptor != eb.descriptor)
    return differs("descriptor", std::to_string(ea.descriptor), std::to_string(eb.descriptor));
  if (ea.bitDepth != eb.bitDepth) return differs("bit depth", std::to_string(ea.bitDepth), std::to_string(eb.bitDepth));
  if (ea.packing != eb.packing) return differs("packing", std::to_string(ea.packing), std::to_string(eb.packing));
  if (ea.encoding != eb.encoding) return differs("encoding", std::to_string(ea.encoding), std::to_string(eb.encoding));
  if (const DPX_U32 pa = dpx::LineEndPaddingOf(ea), pb = dpx::LineEndPaddingOf(eb); pa != pb)
    return differs("line padding", std::to_string(pa), std::to_string(pb));
  if (f.byteOrder != r->byteOrder) return differs("byte order", orderName(f.byteOrder), orderName(r->byteOrder));
  // The offset has to match because SequenceSupplier uses the first file's payloadOffset for every
  // frame.
  if (f.payloadOffset != r->payloadOffset)
    return differs("image data offset", std::to_string(f.payloadOffset), std::to_string(r->payloadOffset));
  const auto codecA = dpx::RecordedCodec(f), codecB = dpx::RecordedCodec(*r);
  if (codecA != codecB) return differs("recorded codec", codecText(codecA), codecText(codecB));
  // A frameBytes of 0 means the codec sets no fixed size, and then payloads may differ from file
  // to file.
  if (plan.codec.frameBytes != 0 && r->payloadSize != plan.codec.frameBytes) {
    if (problem)
      *problem = path + ": " + std::to_string(r->payloadSize) +
                 " bytes of image data, every frame of the sequence has " + std::to_string(plan.codec.frameBytes);
    return false;
  }
  // The upper limit also keeps each frame inside its own 1 << 32 stretch of the supplied offset
  // space.
  if (r->payloadSize == 0 || r->payloadSize > std::numeric_limits<std::uint32_t>::max()) {
    if (problem)
      *problem = path + ": " + std::to_string(r->payloadSize) + " bytes of image data (1 to 4 GiB - 1 fit a frame)";
    return false;
  }
  return true;
}

bool ForEachFrame(const RewrapPlan& plan, const EachFrame& each, std::string* problem) {
  const auto& runs = plan.files.runs;
  // Counts the files present, so it does not jump at a gap: with runs 1-10 and 15-20, file 15 has
  // index 10.
  std::uint64_t index = 0;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    for (std::uint64_t n = runs[r].first; n < runs[r].first + runs[r].count; ++n, ++index) {
      dpx::HeaderReading reading;
      if (!ReadAgreeingHeader(plan, plan.files.pathOf(n), &reading, problem)) return false;
      // True for the last file of a run that another run follows. With runs 1-10 and 15-20, file
      // 10 lasts 15 - 10 = 5 frames.
      const bool beforeGap = n + 1 == runs[r].first + runs[r].count && r + 1 < runs.size();
      if (!each(index, n, beforeGap ? runs[r + 1].first - n : 1, reading)) {
        if (problem) problem->clear();
        return false;
      }
    }
  }
  return true;
}

}  // namespace rewrap
