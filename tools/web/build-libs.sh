#!/usr/bin/env bash
# Builds every library the game links for WebAssembly (Emscripten, with -pthread) from Debian's
# source packages of the versions the desktop build uses, and writes a CMake file naming them.
#
#   tools/web/build-libs.sh OUT.cmake
#
# Each library lands in its own folder of the cache, named by library and version:
#   ${TESSALY_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessaly-web}/<library>-<version>
# A folder is reused as long as its recipe (the lines of this script that build it) is unchanged.
# Only what the game needs is built: no programs, tests, documents or assembly.
set -euo pipefail

out=${1:?usage: build-libs.sh OUT.cmake}
here=$(cd "$(dirname "$0")" && pwd)
cache=${TESSALY_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessaly-web}
jobs=$(nproc)
mkdir -p "$cache"
# emcc runs its JavaScript tools with node, which must see Debian's node modules (acorn, terser).
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

# Code linked into a threaded program must itself be built with -pthread.
CFLAGS_WEB="-O2 -pthread"

# --- Debian's source packages, through a private source list that leaves the machine's alone ---
apt_dir="$cache/apt"
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
# As root, apt would hand the download to its _apt user, who may not write into a home folder.
[ "$(id -u)" -ne 0 ] || apt_opts+=(-o APT::Sandbox::User=root)
apt_ready=""
apt_prepare() {
  [ -n "$apt_ready" ] && return 0
  mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  local src=/etc/apt/sources.list.d/debian.sources
  if [ -f "$src" ]; then
    # The machine's deb entries, turned into deb-src entries.
    sed 's/^Types:.*/Types: deb-src/' "$src" >"$apt_dir/parts/debian-src.sources"
  else
    local codename
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
    cat >"$apt_dir/parts/debian-src.sources" <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: $codename-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  fi
  apt-get "${apt_opts[@]}" update -qq
  apt_ready=1
}

# The source version of an installed binary package (the desktop build's library).
installed_source_version() {
  dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true
}

# Picks the source version to build: the installed one when Debian still offers it, else the
# newest one offered with the same upstream version, else the newest one offered (a security
# update of the same release).
pick_version() {
  local pkg=$1 want=$2 offered v best="" same=""
  offered=$(apt-cache "${apt_opts[@]}" showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p' | sort -u)
  [ -n "$offered" ] || { echo "Debian offers no source package $pkg" >&2; return 1; }
  if [ -n "$want" ] && grep -qxF "$want" <<<"$offered"; then echo "$want"; return; fi
  for v in $offered; do
    if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
    [ -n "$want" ] && [ "${v%-*}" = "${want%-*}" ] || continue
    if [ -z "$same" ] || dpkg --compare-versions "$v" gt "$same"; then same=$v; fi
  done
  [ -n "$same" ] && best=$same
  [ -z "$want" ] || echo "  $pkg $want is no longer offered; building $best" >&2
  echo "$best"
}

# Unpacks a source package into DIR: the upstream tarball with Debian's patches applied.
fetch_source() {
  local pkg=$1 version=$2 dir=$3 dl="$cache/sources/$pkg-$version"
  mkdir -p "$dl"
  if ! ls "$dl"/*.orig.tar.* >/dev/null 2>&1; then
    # A missing signature file of an old upload must not stop the download of the tarballs.
    (cd "$dl" && apt-get "${apt_opts[@]}" source --download-only -qq "$pkg=$version" >/dev/null 2>&1) || true
    ls "$dl"/*.orig.tar.* >/dev/null 2>&1 || { echo "could not download $pkg $version" >&2; return 1; }
  fi
  rm -rf "$dir"
  mkdir -p "$dir"
  local orig
  orig=$(ls "$dl"/*.orig.tar.* | grep -v -e '\.asc$' -e 'orig-' | head -1)
  tar -xf "$orig" -C "$dir" --strip-components=1
  # Component tarballs (NAME.orig-PART.tar.*) unpack into PART/, as dpkg-source does.
  local part comp
  for part in $(ls "$dl"/*.orig-*.tar.* 2>/dev/null | grep -v '\.asc$' || true); do
    comp=${part##*.orig-}
    comp=${comp%%.tar.*}
    mkdir -p "$dir/$comp"
    tar -xf "$part" -C "$dir/$comp" --strip-components=1
  done
  local debian
  debian=$(ls "$dl"/*.debian.tar.* 2>/dev/null | head -1 || true)
  if [ -n "$debian" ]; then
    tar -xf "$debian" -C "$dir"
    if [ -f "$dir/debian/patches/series" ]; then
      local p
      while read -r p _; do
        case "$p" in ''|'#'*) continue ;; esac
        patch -d "$dir" -p1 -s -N <"$dir/debian/patches/$p" || { echo "patch $p of $pkg failed" >&2; return 1; }
      done <"$dir/debian/patches/series"
    fi
  fi
}

prefixes=()
# Runs one library's recipe unless its folder is complete with the same recipe.
# usage: library NAME SOURCE_PACKAGE INSTALLED_BINARY_PACKAGE
library() {
  local name=$1 pkg=$2 bin=$3 want version recipe prefix stamp_hash
  want=$(installed_source_version "$bin")
  recipe=$(declare -f "build_$name" fetch_source web_cmake web_find_flags; echo "$CFLAGS_WEB")
  [ "$name" != sdl2 ] || recipe+=$(declare -f sdl2_seed; cat "$here/sdl2-checks.cmake")
  stamp_hash=$(printf '%s' "$recipe" | md5sum | cut -c1-12)
  # A complete folder of the installed version is reused without asking the network; so is the
  # one built in its place when Debian no longer offered it (a link of the installed version's
  # name points to it).
  local existing="$cache/$name-${want#*:}"
  if [ -n "$want" ] && [ -f "$existing/.complete" ] && [ "$(cat "$existing/.complete")" = "$stamp_hash" ]; then
    prefix=$(readlink -f "$existing")
    prefixes+=("$prefix")
    echo "  $name ${prefix##*/$name-}: cached"
    return 0
  fi
  apt_prepare
  version=$(pick_version "$pkg" "$want")
  prefix="$cache/$name-${version#*:}"
  if [ -f "$prefix/.complete" ] && [ "$(cat "$prefix/.complete")" = "$stamp_hash" ]; then
    prefixes+=("$prefix")
    echo "  $name ${version#*:}: cached"
    stand_in "$name" "$want" "$version"
    return 0
  fi
  local work="$cache/builds/$name"
  local start=$SECONDS
  echo "  $name ${version#*:}: building"
  rm -rf "$work"
  fetch_source "$pkg" "$version" "$work/src"
  rm -rf "$prefix"
  mkdir -p "$prefix"
  local status=0
  set +e
  (set -e; cd "$work/src"; "build_$name" "$prefix" "$work") >"$work/build.log" 2>&1
  status=$?
  set -e
  if [ $status -ne 0 ]; then
    tail -40 "$work/build.log" >&2
    echo "building $name failed; the whole log is $work/build.log" >&2
    exit 1
  fi
  echo "$stamp_hash" >"$prefix/.complete"
  rm -rf "$work/src" "$work/build"
  prefixes+=("$prefix")
  stand_in "$name" "$want" "$version"
  echo "  $name ${version#*:}: built in $((SECONDS - start)) s"
}

# Links the installed version's folder name to the version built in its place, so that the next
# run finds it without asking the network.
stand_in() {
  local name=$1 want=$2 version=$3
  [ -n "$want" ] && [ "${want#*:}" != "${version#*:}" ] || return 0
  local link="$cache/$name-${want#*:}"
  # A real folder under that name is an older build of the installed version, no longer current.
  [ -L "$link" ] || rm -rf "$link"
  ln -sfn "$name-${version#*:}" "$link"
}

# Autotools packages older than Emscripten know it as a Linux on wasm32: --host=wasm32-unknown-linux.

# The folders of the libraries built so far, as CMake and pkg-config look for them.
dep_env() {
  local IFS=';'
  cmake_prefixes="${prefixes[*]}"
  IFS=':'
  local pc=() p
  for p in "${prefixes[@]}"; do pc+=("$p/lib/pkgconfig"); done
  export PKG_CONFIG_PATH="${pc[*]}"
  export PKG_CONFIG_LIBDIR="${pc[*]}"
}

# CMake finds the libraries in their own folders and nowhere else: never the build machine's
# headers and libraries.
web_find_flags() {
  echo -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=BOTH -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=BOTH \
    -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=BOTH -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF \
    -DCMAKE_FIND_USE_SYSTEM_ENVIRONMENT_PATH=OFF "-DCMAKE_PROGRAM_PATH=${PATH//:/;}" \
    "-DCMAKE_MAKE_PROGRAM=$(command -v ninja)"
}

web_cmake() {
  local prefix=$1 build=$2
  shift 2
  dep_env
  emcmake cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DCMAKE_C_FLAGS="$CFLAGS_WEB" -DCMAKE_CXX_FLAGS="$CFLAGS_WEB" \
    -DCMAKE_PREFIX_PATH="$cmake_prefixes" $(web_find_flags) \
    -DBUILD_SHARED_LIBS=OFF "$@"
  cmake --build "$build" -j "$jobs"
  cmake --install "$build"
}

build_zlib() {
  CFLAGS="$CFLAGS_WEB" emconfigure ./configure --static --prefix="$1"
  emmake make -j "$jobs" libz.a
  emmake make install
}

build_freetype() {
  web_cmake "$1" "$2/build" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_harfbuzz() {
  web_cmake "$1" "$2/build" -DHB_HAVE_FREETYPE=ON -DHB_HAVE_GLIB=OFF -DHB_HAVE_GOBJECT=OFF \
    -DHB_HAVE_ICU=OFF -DHB_BUILD_UTILS=OFF -DHB_BUILD_SUBSET=OFF -DHB_BUILD_TESTS=OFF
  # The CMake build installs no pkg-config file; SDL2_ttf and the game look harfbuzz up by one.
  mkdir -p "$1/lib/pkgconfig"
  cat >"$1/lib/pkgconfig/harfbuzz.pc" <<EOF
prefix=$1
Name: harfbuzz
Description: HarfBuzz text shaping library
Version: $(sed -n 's/^.*HB_VERSION_STRING "\(.*\)".*$/\1/p' src/hb-version.h)
Requires: freetype2
Libs: -L\${prefix}/lib -lharfbuzz
Cflags: -I\${prefix}/include/harfbuzz
EOF
}

build_fribidi() {
  CFLAGS="$CFLAGS_WEB" emconfigure ./configure --host=wasm32-unknown-linux --prefix="$1" \
    --disable-shared --enable-static --disable-debug
  emmake make -j "$jobs" -C lib
  emmake make -C lib install
  emmake make install-pkgconfigDATA
}

build_mpg123() {
  CFLAGS="$CFLAGS_WEB" emconfigure ./configure --host=wasm32-unknown-linux --prefix="$1" \
    --disable-shared --enable-static --with-cpu=generic_fpu --disable-components --enable-libmpg123 \
    --disable-modules --disable-network --disable-largefile
  emmake make -j "$jobs"
  emmake make install
}

build_sqlite3() {
  # The amalgamation is generated on the build machine (tclsh), then compiled for the browser.
  local src=$PWD
  mkdir -p "$2/gen"
  (cd "$2/gen" && "$src/configure" --disable-tcl && make -j "$jobs" sqlite3.c)
  mkdir -p "$1/lib/pkgconfig" "$1/include"
  # Browsers have no shared memory between files: a store keeps its lock (and its WAL index in
  # its own memory) while it is open, which the game's one connection per store allows.
  emcc $CFLAGS_WEB -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DQS=0 \
    -DSQLITE_DEFAULT_LOCKING_MODE=1 \
    -c "$2/gen/sqlite3.c" -o "$2/gen/sqlite3.o"
  emar rcs "$1/lib/libsqlite3.a" "$2/gen/sqlite3.o"
  cp "$2/gen/sqlite3.h" "$2/gen/sqlite3ext.h" "$1/include/"
  cat >"$1/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$1
Name: SQLite
Description: SQL database engine
Version: $(sed -n 's/^#define SQLITE_VERSION *"\(.*\)"/\1/p' "$2/gen/sqlite3.h")
Libs: -L\${prefix}/lib -lsqlite3
Cflags: -I\${prefix}/include
EOF
}

build_openssl() {
  # libcrypto only, in C: the game needs AES-GCM, MD5, SHA-256 and the random generator.
  ./Configure linux-generic32 --prefix="$1" --libdir=lib no-asm no-shared no-module no-dso \
    no-engine no-async no-sock no-dgram no-ui-console no-tests no-afalgeng no-secure-memory \
    no-legacy no-deprecated no-comp no-srp no-ct no-cms no-ocsp no-ts no-psk \
    no-aria no-bf no-blake2 no-camellia no-cast no-idea no-md4 no-mdc2 no-rc2 no-rc4 no-rmd160 \
    no-seed no-siphash no-sm2 no-sm3 no-sm4 no-whirlpool no-scrypt no-ocb no-des no-dsa \
    no-padlockeng no-capieng no-gost -pthread $CFLAGS_WEB \
    CC=emcc AR=emar RANLIB=emranlib
  emmake make -j "$jobs" build_generated
  emmake make -j "$jobs" libcrypto.a
  mkdir -p "$1/lib/pkgconfig" "$1/include"
  cp libcrypto.a "$1/lib/"
  cp -r include/openssl "$1/include/"
  cat >"$1/lib/pkgconfig/libcrypto.pc" <<EOF
prefix=$1
Name: OpenSSL-libcrypto
Description: OpenSSL cryptography library
Version: $(sed -n 's/^# *define OPENSSL_FULL_VERSION_STR "\(.*\)"/\1/p' include/openssl/opensslv.h)
Libs: -L\${prefix}/lib -lcrypto
Cflags: -I\${prefix}/include
EOF
}

# SDL2's configure makes some 300 test compiles; their answers for this Emscripten and this SDL2
# are kept in sdl2-checks.cmake and reused when both are the same.
sdl2_seed() {
  local seed="$here/sdl2-checks.cmake" emcc_version
  emcc_version=$(emcc --version 2>/dev/null | head -1)
  [ -f "$seed" ] && grep -qF "set(TESSALY_SEED_EMCC \"$emcc_version\")" "$seed" && [ -f include/SDL_version.h ] &&
    grep -q "define SDL_PATCHLEVEL *5" include/SDL_version.h && grep -q "define SDL_MINOR_VERSION *26" include/SDL_version.h &&
    echo "-C$seed"
}

build_sdl2() {
  local seed
  seed=$(sdl2_seed || true)
  web_cmake "$1" "$2/build" $seed -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_PTHREADS=ON -DSDL_TEST=OFF \
    -DSDL_TESTS=OFF -DSDL_INSTALL_TESTS=OFF -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF
}

build_sdl2_ttf() {
  web_cmake "$1" "$2/build" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=ON -DSDL2TTF_SAMPLES=OFF \
    -DSDL2TTF_INSTALL=ON
  # Its CMake build writes no pkg-config file for a static library; the game finds it by one.
  mkdir -p "$1/lib/pkgconfig"
  cat >"$1/lib/pkgconfig/SDL2_ttf.pc" <<EOF
prefix=$1
Name: SDL2_ttf
Description: TrueType fonts for SDL2
Version: $(sed -n 's/^#define SDL_TTF_\(MAJOR\|MINOR\|PATCH\)_VERSION *\([0-9]*\).*/\2/p' SDL_ttf.h | paste -sd.)
Requires: sdl2 freetype2 harfbuzz
Libs: -L\${prefix}/lib -lSDL2_ttf
Cflags: -I\${prefix}/include/SDL2
EOF
}

start=$SECONDS
echo "Libraries for the browser build (cache: $cache)"
library zlib zlib zlib1g-dev
library freetype freetype libfreetype-dev
library harfbuzz harfbuzz libharfbuzz-dev
library fribidi fribidi libfribidi-dev
library mpg123 mpg123 libmpg123-dev
library sqlite3 sqlite3 libsqlite3-dev
library openssl openssl libssl-dev
library sdl2 libsdl2 libsdl2-dev
library sdl2_ttf libsdl2-ttf libsdl2-ttf-dev
echo "Libraries ready in $((SECONDS - start)) s"

mkdir -p "$(dirname "$out")"
{
  echo "# Written by tools/web/build-libs.sh: the folders of the libraries built for the browser."
  printf 'set(TESSALY_WEB_PREFIXES\n'
  for p in "${prefixes[@]}"; do printf '  "%s"\n' "$p"; done
  printf ')\n'
} >"$out.tmp"
mv "$out.tmp" "$out"
