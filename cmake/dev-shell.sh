# Shell helpers sourced by ./dev, .ci/run and tests/fuzz/run.sh.

# tessaly_timed <name> <command...>: runs one step and prints how long it took; with
# TESSALY_STEP_TIMES set (.ci/run sets it) the line is also kept in that file for a summary.
tessaly_timed() {
  local name=$1 start=$SECONDS took line
  shift
  "$@"
  took=$((SECONDS - start))
  line=$(printf '%-18s %3dm %02ds' "$name" $((took / 60)) $((took % 60)))
  echo "time: $line"
  if [ -n "${TESSALY_STEP_TIMES:-}" ]; then echo "$line" >>"$TESSALY_STEP_TIMES"; fi
}

# tessaly_compiler_cache <checkout>: every build of the tree (each preset and the clang fuzz build)
# compiles through ccache when it is installed.
#   - The cache lives outside the checkout, in the user's cache folder, so a fresh clone starts warm.
#   - Paths below the checkout are hashed relative to it (CCACHE_BASEDIR), and the compile folder is
#     left out of the hash, so a clone in another folder hits what this one stored.
#   - Its size is bounded: a quarter of the free space of the disk it lives on, between 4 and 20 GB
#     (one set of every build takes about 250 MB; the rest keeps older versions of changed files).
# Settings already in the environment win over these.
# Sets TESSALY_CACHE_ARGS to the CMake arguments that make a build compile through the cache
# (none without ccache).
tessaly_compiler_cache() {
  local root=$1 free_kb gb
  TESSALY_CACHE_ARGS=()
  command -v ccache >/dev/null || return 0
  export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  if [ -z "${CCACHE_MAXSIZE:-}" ]; then
    mkdir -p "$CCACHE_DIR"
    free_kb=$(df -Pk "$CCACHE_DIR" | awk 'NR == 2 { print $4 }')
    gb=$(( ${free_kb:-0} / 4 / 1024 / 1024 ))
    (( gb < 4 )) && gb=4
    (( gb > 20 )) && gb=20
    export CCACHE_MAXSIZE=${gb}G
  fi
  TESSALY_CACHE_ARGS=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
}
