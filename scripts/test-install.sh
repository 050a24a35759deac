#!/usr/bin/env bash
# Installs the mov2dpx library from a build folder into a fresh prefix, checks that only the public
# headers are installed and that each compiles alone from there, builds the example program against
# the installed copy twice (CMake's find_package, then pkg-config) and runs both builds on a small
# ffmpeg movie with a timecode track: each must print the movie's timecode and write one DPX file of
# 2048 header bytes plus the frame's stored sample bytes.
#   scripts/test-install.sh [BUILD_DIR [FIXTURE_DIR]]   (defaults: build, BUILD_DIR/fixtures)
#   MOV2DPX_INSTALLED_PREFIX=DIR scripts/test-install.sh ...   (check an existing installation at DIR)
# The compiler is the build's own (or $CXX). The installed command is checked too: it converts
# without its codec library and decodes with it, from the installed folders.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
fixtures=${2:-$build/fixtures}
cxx=${CXX:-$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")}
movie=$fixtures/r10k_24_tc.mov
[ -f "$movie" ] || bash "$root/tests/fixtures/make_ffmpeg_fixtures.sh" "$fixtures"

work=$(mktemp -d "${TMPDIR:-/tmp}/mov2dpx-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() { echo "test-install: $*" >&2; exit 1; }
# Runs a step quietly; its output is shown only when it fails.
quiet() { "$@" >"$work/step.log" 2>&1 || { cat "$work/step.log" >&2; fail "failed: $*"; }; }

# MOV2DPX_INSTALLED_PREFIX: an installation made otherwise (the Debian package's), checked as it is.
if [ -n "${MOV2DPX_INSTALLED_PREFIX:-}" ]; then
  prefix=$MOV2DPX_INSTALLED_PREFIX
else
  quiet cmake --build "$build"
  quiet cmake --install "$build" --prefix "$prefix" --component mov2dpx_development
  quiet cmake --install "$build" --prefix "$prefix" --component mov2dpx_runtime
fi
[ -f "$prefix/lib/libmov2dpx.a" ] || [ -n "$(find "$prefix" -name libmov2dpx.a)" ] || fail "no libmov2dpx.a installed"
pcdir=$(dirname "$(find "$prefix" -name mov2dpx.pc)")
export PKG_CONFIG_PATH=$pcdir

# Only the public surface is installed: nothing of the engine's inner layers.
inner=$(cd "$prefix/include/mov2dpx" && find platform/quicktime/atoms platform/quicktime/model platform/quicktime/storage \
  platform/quicktime/io platform/quicktime/handlers -name '*.h' 2>/dev/null || true)
[ -z "$inner" ] || fail "headers of the engine's inner layers are installed: $inner"
# Every installed header compiles alone, as a caller includes it, with only the prefix on the path.
headers=$(cd "$prefix/include" && find mov2dpx -name '*.h' | sort)
[ -n "$headers" ] || fail "no headers installed"
cflags=$(pkg-config --cflags mov2dpx)
compile_alone() {
  # shellcheck disable=SC2086
  echo "#include <$1>" | "$cxx" -std=c++20 -Wall -Wextra -Wpedantic -Werror -fsyntax-only $cflags -x c++ - 2>&1 ||
    { echo "test-install: $1 does not compile on its own"; return 255; }
}
export -f compile_alone
export cxx cflags
echo "$headers" | xargs -P 8 -I{} bash -c 'compile_alone "$1"' _ {} >"$work/alone.log" 2>&1 ||
  { cat "$work/alone.log" >&2; fail "an installed header does not compile on its own"; }

# Every exported function and constant is defined in the installed library: a program that takes
# the address of each one links.
cat >"$work/exported.cpp" <<'EOF_CPP'
#include <mov2dpx/dpx/DPXHeader.h>
#include <mov2dpx/imagedesc/image_description_extensions.h>
#include <mov2dpx/imagedesc/standard_image_parameters.h>
#include <mov2dpx/videoout/video_output_calls.h>

#include <cstdio>

int main() {
  const void* const exported[] = {
      reinterpret_cast<const void*>(&FlipDPXHeaderEndianness),
      reinterpret_cast<const void*>(&FlipDPXFileInfoHeaderEndians),
      reinterpret_cast<const void*>(&FlipDPXImageInfoHeaderEndians),
      reinterpret_cast<const void*>(&FlipDPXImageElementHeaderEndians),
      reinterpret_cast<const void*>(&FlipDPXImageSourceInfoHeaderEndians),
      reinterpret_cast<const void*>(&FlipDPXFilmInfoHeaderEndians),
      reinterpret_cast<const void*>(&FlipDPXVideoInfoHeaderEndians),
      reinterpret_cast<const void*>(&GetImageDescriptionExtensionData),
      reinterpret_cast<const void*>(&AddImageDescExtension),
      reinterpret_cast<const void*>(&RemoveImageDescExtension),
      reinterpret_cast<const void*>(&GetImageInfo),
      reinterpret_cast<const void*>(&GetDpxEExtData),
      reinterpret_cast<const void*>(&GetRangeExtData),
      reinterpret_cast<const void*>(&GetFieldExtData),
      reinterpret_cast<const void*>(&EndianSwapFIEL),
      reinterpret_cast<const void*>(&EndianSwapDpxE),
      reinterpret_cast<const void*>(&EndianSwapRNGE),
      reinterpret_cast<const void*>(&EndianSwapGAMA),
      reinterpret_cast<const void*>(&EndianSwapNCLC),
      reinterpret_cast<const void*>(&EndianSwapPASP),
      reinterpret_cast<const void*>(&EndianSwapCLAP),
      &kImColorParamsHD, &kImColorParamsNTSC, &kImColorParamsPAL,
      &kImFieldsNTSC, &kImFieldsPAL, &kImFieldsHDi, &kImFieldsProg, &kImFieldUnknown,
      &kImAspectNTSC, &kImAspectNTSC_AE, &kImAspectPAL, &kImAspectPAL_AE, &kImAspectHD,
      &kImApertureNTSC, &kImAperturePAL, &kImApertureHD1080, &kImApertureHD720, &kImGamma601,
      reinterpret_cast<const void*>(&GetNclcMatrixString),
      reinterpret_cast<const void*>(&GetNclcPrimariesString),
      reinterpret_cast<const void*>(&GetNclcTransferFunctionString),
      reinterpret_cast<const void*>(&VideoOutGetEchoPortParams),
      reinterpret_cast<const void*>(&VideoOutSetTimeCode),
      reinterpret_cast<const void*>(&VideoOutSetDownstreamKeyerMode),
      reinterpret_cast<const void*>(&VideoOutGetDownstreamKeyerMode),
      reinterpret_cast<const void*>(&VideoOutDownloadDSKGraphic),
      reinterpret_cast<const void*>(&VideoOutGetCurrentFrameTime),
  };
  for (const void* p : exported) std::printf("%p\n", p);
  return 0;
}
EOF_CPP
# shellcheck disable=SC2046
quiet "$cxx" -std=c++20 -o "$work/exported" "$work/exported.cpp" $(pkg-config --cflags --libs mov2dpx)
quiet "$work/exported"

# The example, once through find_package and once through pkg-config.
quiet cmake -S "$root/examples" -B "$work/with-cmake" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Debug
quiet cmake --build "$work/with-cmake"
mkdir -p "$work/with-pkg-config"
# shellcheck disable=SC2046
quiet "$cxx" -std=c++20 -o "$work/with-pkg-config/print_timecode_and_convert" "$root/examples/print_timecode_and_convert.cpp" \
  $(pkg-config --cflags --libs mov2dpx)

# What follows the DPX header is the movie's first video packet, byte for byte, as ffmpeg reads it.
first_packet=$(ffmpeg -nostdin -v error -i "$movie" -map 0:v:0 -c copy -f framemd5 - | grep -v '^#' | head -n 1)
packet_size=$(echo "$first_packet" | awk -F', *' '{print $5}')
packet_md5=$(echo "$first_packet" | awk -F', *' '{print $6}')
[ -n "$packet_size" ] && [ -n "$packet_md5" ] || fail "ffmpeg gives no video packet for $movie"

for how in with-cmake with-pkg-config; do
  out=$work/out-$how
  mkdir -p "$out"
  "$work/$how/print_timecode_and_convert" "$movie" "$out" >"$work/$how.txt" 2>"$work/$how.log" ||
    { cat "$work/$how.txt" "$work/$how.log" >&2; fail "$how: the example failed"; }
  grep -qx 'timecode: 01:00:00:00 (timecode track)' "$work/$how.txt" || { cat "$work/$how.txt" >&2; fail "$how: wrong timecode"; }
  grep -qx 'frames: 48' "$work/$how.txt" || { cat "$work/$how.txt" >&2; fail "$how: wrong frame count"; }
  grep -qx 'DPX time code word of frame 0: 0x01000000' "$work/$how.txt" ||
    { cat "$work/$how.txt" >&2; fail "$how: wrong DPX time code word"; }
  dpx=$out/r10k_24_tc_00000.dpx
  grep -qx "wrote: $dpx" "$work/$how.txt" || { cat "$work/$how.txt" >&2; fail "$how: $dpx not reported"; }
  [ "$(find "$out" -name '*.dpx' | wc -l)" -eq 1 ] || fail "$how: not exactly one DPX file written"
  [ "$(head -c 4 "$dpx")" = SDPX ] || fail "$how: $dpx does not start with the big-endian DPX magic"
  size=$(stat -c %s "$dpx")
  [ "$size" -eq $((2048 + packet_size)) ] || fail "$how: $dpx has $size bytes, expected 2048 + $packet_size"
  [ "$(tail -c +2049 "$dpx" | md5sum | cut -d' ' -f1)" = "$packet_md5" ] ||
    fail "$how: the bytes after the header of $dpx are not the frame's sample"
  # The television header's time code (offset 1920, big-endian like the rest of this header).
  [ "$(od -An -tx1 -j1920 -N4 "$dpx" | tr -d ' \n')" = 01000000 ] || fail "$how: $dpx carries the wrong timecode"
done

# FFmpeg's decoders, where they are built: a program decoding a ProRes movie through the installed
# library, built with find_package (mov2dpx::decode) and with pkg-config (mov2dpx-decode).
if [ -n "$(find "$prefix" -name libmov2dpx_decode.a)" ]; then
  prores=$fixtures/decode/prores_hq.mov
  [ -f "$prores" ] || bash "$root/tests/fixtures/make_decode_fixtures.sh" "$fixtures/decode"
  mkdir -p "$work/decode"
  cat >"$work/decode/decode_frames.cpp" <<'EOF_CPP'
#include <mov2dpx/codec/ffmpeg/ffmpeg_decoders.h>
#include <mov2dpx/translator/QTToDPXTranslator.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const codec::ffmpeg::FfmpegDecoderFactory decoders;
  TranslationOptions options;
  options.decode.decoders = &decoders;
  QTToDPXTranslator translator;
  translator.setOptions(options);
  translator.translateQtToDpx(argv[1], std::string(argv[2]), ".dpx", false, nullptr);
  for (const std::string& path : translator.filePathsArray()) std::printf("%s\n", path.c_str());
  return translator.error() == 0 ? 0 : 1;
}
EOF_CPP
  cat >"$work/decode/CMakeLists.txt" <<'EOF_CMAKE'
cmake_minimum_required(VERSION 3.20)
project(mov2dpx_decode_check LANGUAGES CXX)
find_package(mov2dpx 0.1 REQUIRED CONFIG)
add_executable(decode_frames decode_frames.cpp)
target_link_libraries(decode_frames PRIVATE mov2dpx::decode)
EOF_CMAKE
  quiet cmake -S "$work/decode" -B "$work/decode/with-cmake" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Debug
  quiet cmake --build "$work/decode/with-cmake"
  mkdir -p "$work/decode/with-pkg-config"
  # shellcheck disable=SC2046
  quiet "$cxx" -std=c++20 -o "$work/decode/with-pkg-config/decode_frames" "$work/decode/decode_frames.cpp" \
    $(pkg-config --cflags --libs mov2dpx-decode)
  for how in with-cmake with-pkg-config; do
    out=$work/decode/out-$how
    mkdir -p "$out"
    "$work/decode/$how/decode_frames" "$prores" "$out" >"$work/decode/$how.txt" 2>&1 ||
      { cat "$work/decode/$how.txt" >&2; fail "decoding, $how: the program failed"; }
    [ "$(grep -c '\.dpx$' "$work/decode/$how.txt")" -eq 6 ] || { cat "$work/decode/$how.txt" >&2; fail "decoding, $how: not 6 files"; }
    for dpx in "$out"/*.dpx; do
      # 160x90 pixels of 10-bit RGB in 32-bit words behind the header.
      [ "$(stat -c %s "$dpx")" -eq $((2048 + 160 * 90 * 4)) ] || fail "decoding, $how: $dpx is not a decoded frame"
      [ "$(head -c 4 "$dpx")" = SDPX ] || fail "decoding, $how: $dpx does not start with SDPX"
    done
  done
  echo "test-install: the installed decoders decode a ProRes movie, built with CMake and with pkg-config"

  # The installed command finds its codec library in the installed lib/mov2dpx/codec/ from its own folder.
  installed=$prefix/bin/mov2dpx
  [ -x "$installed" ] || fail "no command installed in $prefix/bin"
  [ -n "$(find "$prefix" -path '*/mov2dpx/codec/libmov2dpx_ffmpeg.so')" ] || fail "the codec library is not installed"
  [ -z "$(find "$prefix/bin" -name '*.so')" ] || fail "a shared object is installed among the programs"
  out=$work/decode/out-command
  mkdir -p "$out"
  "$installed" -q --decode -o "$out" "$prores" >"$work/decode/command.txt" 2>&1 ||
    { cat "$work/decode/command.txt" >&2; fail "the installed command does not decode"; }
  [ "$(find "$out" -name '*.dpx' | wc -l)" -eq 6 ] || fail "the installed command did not decode 6 frames"
  for dpx in "$out"/*.dpx; do
    [ "$(stat -c %s "$dpx")" -eq $((2048 + 160 * 90 * 4)) ] || fail "the installed command: $dpx is not a decoded frame"
  done
  echo "test-install: the installed command decodes through its codec library"
fi
echo "test-install: the installed library builds the example with CMake and pkg-config; both convert a frame"
