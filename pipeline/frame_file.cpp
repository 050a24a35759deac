#include "pipeline/frame_file.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "dpx/text_field.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/file_descriptor.h"
#include "platform/foundation/path.h"
#include "platform/foundation/whole_file_writer.h"

namespace pipeline {
namespace {

using Bytes = std::span<const std::uint8_t>;

// A sink that wants nothing computed has a null observer in its place.
void Observe(const FrameFile& file, Bytes bytes) {
  for (const std::unique_ptr<WriteObserver>& o : file.observers)
    if (o) o->wrote(bytes);
}

bool Observed(const FrameFile& file) {
  return std::any_of(file.observers.begin(), file.observers.end(), [](const auto& o) { return o != nullptr; });
}

FrameFileResult Failed(FrameFileResult::Outcome outcome) { return {outcome, errno != 0 ? errno : EIO, 0}; }

// The creation date's text is the same for every frame of one second, and formatting it (the
// zone's rules, strftime) is a good part of what a small frame costs this process: it is kept per
// thread and formatted afresh when the moment, the form (UTC or local) or the zone (TZ) changes.
const std::string& CreationText(const SequenceHeader& sequence, std::time_t created) {
  struct Last {
    bool valid = false;
    bool utc = false;
    std::time_t at = 0;
    std::optional<std::string> zone;
    std::string text;
  };
  thread_local Last last;
  const bool utc = sequence.creationTime.has_value();
  const std::time_t at = utc ? *sequence.creationTime : created;
  std::optional<std::string_view> zone;
  if (!utc) {
    if (const char* tz = std::getenv("TZ")) zone = tz;
  }
  if (last.valid && last.utc == utc && last.at == at && last.zone == zone) return last.text;
  last.text = utc ? ns::UtcDateTimeWithZone(at, ns::kDPXCalendarFormat) : ns::LocalDateTimeWithZone(at, ns::kDPXCalendarFormat);
  last.valid = true;
  last.utc = utc;
  last.at = at;
  last.zone = zone ? std::optional<std::string>(*zone) : std::nullopt;
  return last.text;
}

}  // namespace

DPXHeader FrameHeader(const SequenceHeader& sequence, const std::string& path, std::uint64_t payloadSize,
                      std::uint32_t timeCode, std::optional<DPX_U32> framePosition, std::time_t created) {
  // This file's own copy of the movie's header: only five fields differ from file to file.
  DPXHeader header = sequence.header;
  header.fileInfo.fileSize = static_cast<DPX_U32>(payloadSize + kDPXHeaderSize);
  dpx::CopyDPXText(header.fileInfo.filename, ns::LastPathComponent(path));
  dpx::CopyDPXText(header.fileInfo.creationDateTime, CreationText(sequence, created));
  header.videoInfo.timeCode = timeCode;
  if (framePosition) header.filmInfo.framePosition = *framePosition;
  if (sequence.flipHeader) FlipDPXHeaderEndianness(&header);
  return header;
}

FrameFileResult WriteFrameFile(const FrameFile& file, Worker& worker) {
  const std::uint64_t payloadSize = file.payloadSize();
  const qt::MediaSampleLocation* sample = file.sample ? &*file.sample : nullptr;
  const bool fromFile = sample && sample->memory == nullptr;
  const bool streamed = fromFile && payloadSize > kStreamedSampleBytes;
  // A frame of some megabytes goes piece by piece, each piece read, hashed (when observed) and
  // written while it is in the processor's cache: read whole first, it would pass through memory
  // once more for the write (at 1080p that took twice the processor time) and again for the hash.
  // Only a large sample nobody observes is left to the kernel's copy.
  const bool inPieces = payloadSize > kObservedWholeBytes && !(streamed && !Observed(file));

  // A sample of ordinary size is read whole before anything is created: a frame that cannot be read
  // leaves no trace.
  Bytes payload = file.bytes;
  if (sample && sample->memory != nullptr) {
    payload = Bytes(sample->memory, static_cast<std::size_t>(payloadSize));
  } else if (fromFile && !streamed && !inPieces) {
    std::uint8_t* into = worker.buffer(static_cast<std::size_t>(payloadSize));
    errno = 0;
    if (!ns::ReadFullyAt(sample->fd, sample->offset, into, payloadSize))
      return Failed(FrameFileResult::Outcome::unreadable);
    payload = Bytes(into, static_cast<std::size_t>(payloadSize));
  }

  const std::time_t created = file.sequence->creationTime.value_or(std::time(nullptr));
  const DPXHeader header =
      FrameHeader(*file.sequence, file.path, payloadSize, file.timeCode, file.framePosition, created);
  const Bytes headerBytes(reinterpret_cast<const std::uint8_t*>(&header), sizeof header);

  ns::WholeFileOptions options;
  options.permissions = file.sequence->permissions;
  ns::WholeFileWriter out;
  errno = 0;
  // Written whole or not at all, without a sync: a killed conversion or a full disk never leaves a
  // truncated file under the frame's name (the writer removes its temporary file on any failure);
  // after a power loss, a frame written shortly before may be missing or incomplete.
  if (!out.open(file.path, options)) return Failed(FrameFileResult::Outcome::notCreated);
  if (inPieces) {
    // A sample of ordinary size that cannot be read is lost as if it had been read first: the
    // unfinished file goes with the writer.
    const FrameFileResult::Outcome unread =
        streamed ? FrameFileResult::Outcome::notCreated : FrameFileResult::Outcome::unreadable;
    std::uint8_t* buffer = fromFile ? worker.buffer(static_cast<std::size_t>(kObservedPieceBytes)) : nullptr;
    Observe(file, headerBytes);
    for (std::uint64_t done = 0; done < payloadSize;) {
      const auto n = static_cast<std::size_t>(std::min(payloadSize - done, kObservedPieceBytes));
      Bytes piece;
      if (fromFile) {
        errno = 0;
        if (!ns::ReadFullyAt(sample->fd, sample->offset + done, buffer, n)) return Failed(unread);
        piece = Bytes(buffer, n);
      } else {
        piece = payload.subspan(static_cast<std::size_t>(done), n);
      }
      Observe(file, piece);
      // The header goes out with the first piece: one write for it and the piece.
      const std::array<Bytes, 2> pieces = {done == 0 ? headerBytes : Bytes(), piece};
      if (!out.append(pieces)) return Failed(FrameFileResult::Outcome::notCreated);
      done += n;
    }
  } else if (!streamed) {
    const std::array<Bytes, 2> pieces = {headerBytes, payload};
    if (!out.append(pieces)) return Failed(FrameFileResult::Outcome::notCreated);
    Observe(file, headerBytes);
    Observe(file, payload);
  } else {
    // Nobody needs the bytes: the kernel copies them without passing them through this process.
    if (!out.append(headerBytes) || !out.appendCopy(sample->fd, sample->offset, payloadSize)) {
      return Failed(FrameFileResult::Outcome::notCreated);
    }
  }
  if (!out.commit()) return Failed(FrameFileResult::Outcome::notCreated);
  return {FrameFileResult::Outcome::written, 0, payloadSize + kDPXHeaderSize};
}

}  // namespace pipeline
