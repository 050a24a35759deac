#!/usr/bin/env bash
# Builds the Debian package with CPack from a Release build, checks what it holds and what it
# depends on, installs it into a scratch root with dpkg, runs the installed command (a conversion,
# the man page, the bash completion), builds the library example against the installed copy, and
# asks lintian for errors.
#   scripts/test-debian-package.sh [RELEASE_BUILD_DIR [FIXTURE_DIR]]
# Without a build folder (or with one that does not exist yet) a Release build of the product alone
# is made in $MOV2DPX_PACKAGE_SCRATCH (default: a folder beside the fixtures) and kept for the next run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fixtures=${2:-}
build=${1:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/mov2dpx-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "test-debian-package: $*" >&2; exit 1; }
quiet() { "$@" >"$work/step.log" 2>&1 || { tail -40 "$work/step.log" >&2; fail "failed: $*"; }; }

if [ -z "$build" ] || [ ! -f "$build/CMakeCache.txt" ]; then
  build=${build:-${MOV2DPX_PACKAGE_SCRATCH:-$root/build-package}}
  quiet cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOV2DPX_TESTS=OFF -DMOV2DPX_BENCH=OFF
fi
build=$(cd "$build" && pwd)
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt" || fail "$build is not a Release build"
quiet cmake --build "$build"
(cd "$build" && rm -f mov2dpx_*.deb && quiet cpack -G DEB)
deb=$(find "$build" -maxdepth 1 -name 'mov2dpx_*_*.deb' -print -quit)
[ -n "$deb" ] || fail "cpack made no mov2dpx_VERSION_ARCH.deb in $build"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$(basename "$deb")" = "mov2dpx_${version}_$(dpkg --print-architecture).deb" ] || fail "unexpected package name $(basename "$deb")"

# What the package holds.
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./||' >"$work/contents"
for path in usr/bin/mov2dpx usr/share/man/man1/mov2dpx.1.gz usr/share/bash-completion/completions/mov2dpx \
            usr/include/mov2dpx/movie/MyMovie.h usr/share/doc/mov2dpx/copyright usr/share/doc/mov2dpx/changelog.gz; do
  grep -qx "$path" "$work/contents" || fail "the package lacks $path"
done
grep -qE '^usr/lib/(.*/)?pkgconfig/mov2dpx\.pc$' "$work/contents" || fail "the package lacks mov2dpx.pc"
grep -qE '^usr/lib/(.*/)?cmake/mov2dpx/mov2dpxConfig\.cmake$' "$work/contents" || fail "the package lacks the CMake package"
grep -qE '^usr/lib/(.*/)?libmov2dpx\.a$' "$work/contents" || fail "the package lacks libmov2dpx.a"

# Its metadata, and Depends as dpkg-shlibdeps found them: FFmpeg's libraries exactly when the
# decoders are in the package.
for field in Maintainer Description Homepage; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "the package has no $field"
done
[ "$(dpkg-deb -f "$deb" Section)" = video ] || fail "the package's section is not video"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libc6' <<<"$depends" || fail "Depends was not computed from the linked libraries: '$depends'"
if grep -qE 'mov2dpx_decode|mov2dpx_ffmpeg' "$work/contents"; then
  grep -q 'libavcodec' <<<"$depends" || fail "the decoders are packaged but Depends does not name libavcodec: '$depends'"
else
  ! grep -q 'libavcodec' <<<"$depends" || fail "no decoders packaged, yet Depends names libavcodec"
fi

# Installed with dpkg into a scratch root (its own dpkg database; the dependencies are this
# machine's, so they are not checked against the scratch root's empty one).
scratch=$work/root
mkdir -p "$scratch/var/lib/dpkg/info" "$scratch/var/lib/dpkg/updates"
: >"$scratch/var/lib/dpkg/status"
quiet dpkg --root="$scratch" --force-depends --force-not-root --log=/dev/null -i "$deb"
dpkg --root="$scratch" -s mov2dpx 2>/dev/null | grep -qx 'Status: install ok installed' || fail "dpkg did not install the package"
installed=$scratch/usr/bin/mov2dpx
"$installed" --version | grep -q "^mov2dpx $version" || fail "the installed command gives no version $version"
if [ -z "$fixtures" ]; then fixtures=$work/fixtures; fi
movie=$fixtures/r10k_24_tc.mov
[ -f "$movie" ] || quiet bash "$root/tests/fixtures/make_ffmpeg_fixtures.sh" "$fixtures"
mkdir -p "$work/out"
quiet "$installed" -q -o "$work/out" "$movie"
[ "$(find "$work/out" -name '*.dpx' | wc -l)" -eq 48 ] || fail "the installed command did not write 48 DPX files"
man -l "$scratch/usr/share/man/man1/mov2dpx.1.gz" 2>/dev/null | grep -q 'to-movie' || fail "the installed man page does not open"
bash --norc -c '. "$1" && complete -p mov2dpx' _ "$scratch/usr/share/bash-completion/completions/mov2dpx" |
  grep -q '_mov2dpx' || fail "the installed completion does not define the completion of mov2dpx"

# The library example, built against the installed copy (CMake package and pkg-config).
MOV2DPX_INSTALLED_PREFIX=$scratch/usr quiet bash "$root/scripts/test-install.sh" "$build" "$fixtures"

# lintian: no error (warnings are shown, not fatal).
lintian --fail-on error --suppress-tags pkg-config-unavailable-for-cross-compilation "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian reports errors"; }
grep -v 'running with root privileges' "$work/lintian.log" || true
echo "test-debian-package: $(basename "$deb") installs and runs; man page, completion and library example work; lintian reports no error"
