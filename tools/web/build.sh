#!/usr/bin/env bash
# Builds the browser version of the game into build/web/site (./dev web, ./dev test):
# the libraries (tools/web/build-libs.sh, cached), then the game with emcmake.
#   tools/web/build.sh [build type]    default Release
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
# shellcheck source=../../cmake/dev-shell.sh
source cmake/dev-shell.sh
type=${1:-Release}
# emcc runs its JavaScript tools with node, which must see Debian's node modules.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
songs_tool="$ROOT/build/dev/bin/tessaly-songs"
[ -x "$songs_tool" ] || { echo "build the desktop preset first (./dev build dev): the web build runs its tessaly-songs" >&2; exit 1; }

out="$ROOT/build/web"
mkdir -p "$out"
tools/web/build-libs.sh "$out/libs.cmake"
prefixes=$(sed -n 's/^  "\(.*\)"$/\1/p' "$out/libs.cmake" | paste -sd';')
pc=$(sed -n 's/^  "\(.*\)"$/\1\/lib\/pkgconfig/p' "$out/libs.cmake" | paste -sd':')
export PKG_CONFIG_PATH="$pc" PKG_CONFIG_LIBDIR="$pc"
start=$SECONDS
# The game compiles through ccache like the desktop builds (cmake/dev-shell.sh).
tessaly_compiler_cache "$ROOT"
# CMake finds the libraries in their own folders and never the build machine's.
emcmake cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${TESSALY_CACHE_ARGS[@]}" \
  -DCMAKE_PREFIX_PATH="$prefixes" -DTESSALY_SONGS_TOOL="$songs_tool" \
  -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=BOTH -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=BOTH \
  -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=BOTH -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF \
  -DCMAKE_FIND_USE_SYSTEM_ENVIRONMENT_PATH=OFF "-DCMAKE_PROGRAM_PATH=${PATH//:/;}" \
  "-DCMAKE_MAKE_PROGRAM=$(command -v ninja)" >"$out/configure.log" || { cat "$out/configure.log" >&2; exit 1; }
cmake --build "$out" -j "$(nproc)"
echo "Browser build in $((SECONDS - start)) s: $out/site"
