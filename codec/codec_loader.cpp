#include "codec/codec_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

#ifndef MOV2DPX_CODEC_LIBRARY_FROM_PROGRAM
#define MOV2DPX_CODEC_LIBRARY_FROM_PROGRAM "../lib/mov2dpx/codec"
#endif

namespace codec {
namespace {

namespace fs = std::filesystem;

struct Loaded {
  const CodecLibrary* library = nullptr;
  std::string why;
};

// The places, in order: the program's own folder (a build folder keeps both there), then the
// installed library folder, relative to the program's, so that a moved installation still works.
std::vector<fs::path> Places() {
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const fs::path dir = program.parent_path();
  return {dir / kCodecLibraryFile, (dir / MOV2DPX_CODEC_LIBRARY_FROM_PROGRAM / kCodecLibraryFile).lexically_normal()};
}

Loaded Load() {
  const std::vector<fs::path> places = Places();
  if (places.empty()) return {nullptr, "the decoders cannot be found: /proc/self/exe cannot be read"};
  for (const fs::path& place : places) {
    std::error_code ec;
    if (!fs::exists(place, ec)) continue;
    // The object stays loaded until the process ends: what it made may be in use until then, and
    // unloading it would gain nothing. RTLD_LOCAL keeps FFmpeg's symbols to itself.
    void* handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* error = ::dlerror();
      return {nullptr, "the decoders in " + place.string() + " cannot be loaded: " + (error ? error : "unknown error")};
    }
    auto entry = reinterpret_cast<CodecLibraryEntry>(::dlsym(handle, kCodecLibraryEntry));
    if (entry == nullptr) return {nullptr, place.string() + " is not mov2dpx's codec library"};
    const CodecLibrary* library = entry(kCodecLibraryVersion);
    if (library == nullptr) return {nullptr, place.string() + " was built for another version of mov2dpx"};
    return {library, {}};
  }
  std::string why = "the decoders are not installed: no " + places.front().string();
  for (std::size_t i = 1; i < places.size(); ++i) why += " nor " + places[i].string();
  return {nullptr, why};
}

}  // namespace

const CodecLibrary* LoadCodecLibrary(std::string* why) {
  static const Loaded loaded = Load();
  if (loaded.library == nullptr && why != nullptr) *why = loaded.why;
  return loaded.library;
}

}  // namespace codec
