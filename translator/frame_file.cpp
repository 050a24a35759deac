/*
 * Writes a header and its payload as one file by one of two routes: bytes in memory go to the file
 * manager in a single call, while a sample known only by descriptor and offset is copied through a
 * whole-file writer.
 */
#include "translator/frame_file.h"

#include <array>

#include "platform/foundation/whole_file_writer.h"

namespace translator {

bool WriteFrameFile(const std::string& path, std::span<const std::uint8_t> header, const FrameBytes& payload,
                    const ns::FileAttributes* attributes) {
  const qt::MediaSampleLocation* sample = payload.sample();
  if (sample == nullptr || sample->memory != nullptr) {
    const std::array<std::span<const std::uint8_t>, 2> pieces = {
        header, sample ? std::span<const std::uint8_t>(sample->memory, sample->size) : payload.bytes()};
    return ns::NSFileManager::defaultManager().createFileAtPath(path, pieces, attributes);
  }
  ns::WholeFileOptions options;
  // Of the attributes, this route takes only the permissions; without attributes the writer's
  // defaults stand.
  if (attributes) options.permissions = attributes->posixPermissions;
  ns::WholeFileWriter out;
  // A failing step leaves the writer spoilt; it removes its temporary file and keeps errno.
  return out.open(path, options) && out.append(header) && out.appendCopy(sample->fd, sample->offset, sample->size) &&
         out.commit();
}

}  // namespace translator
