#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in build/fuzz and runs each for a
# bounded time, two at a time. FUZZ_SECONDS sets the time per target (default 20).
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=../../cmake/dev-shell.sh
source cmake/dev-shell.sh
seconds=${FUZZ_SECONDS:-20}
parallel=2
build=build/fuzz
sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"

tessaly_compiler_cache "$(pwd)"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja "${TESSALY_CACHE_ARGS[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_BENCH=OFF \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
targets=(fuzz_frame_reader fuzz_envelope_reader fuzz_catalog fuzz_chart_reader fuzz_song_entry fuzz_input_script
         fuzz_mp3_decoder fuzz_server_request fuzz_content_path fuzz_log_mask fuzz_id3_tags)
tessaly_timed "build fuzz" cmake --build "$build" --target "${targets[@]}"

# The server targets copy this content folder for the server they fuzz.
export TESSALY_FUZZ_CONTENT="$PWD/tests/fuzz/content"

# Runs one target; its output goes to its own log, read when it is done.
fuzz() {
  local target=$1 corpus="$build/corpus/$1" seeds="tests/fuzz/seeds/$1"
  mkdir -p "$corpus"
  # -rss_limit_mb keeps a runaway allocation a finding rather than a machine problem;
  # -close_fd_mask=2 keeps the code's own log lines out (libFuzzer and the sanitizers still report).
  "$build/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -close_fd_mask=2 -print_final_stats=1 \
    -artifact_prefix="$build/$target-" \
    "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) >"$build/$target.log" 2>&1
}

# Reports the target that ran as process $2; fails when it found something.
report() {
  local target=$1 status=0
  wait "$2" || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$build/$target.log" >&2
    echo "fuzz $target found a failure; the input is saved as $build/$target-*" >&2
    return 1
  fi
  echo "fuzz $target: done"
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$build/$target.log" || true
}

run_all() {
  local i j pids=() failed=0
  for ((i = 0; i < ${#targets[@]}; i += parallel)); do
    pids=()
    for ((j = i; j < i + parallel && j < ${#targets[@]}; j++)); do
      echo "fuzz ${targets[j]} for ${seconds}s"
      fuzz "${targets[j]}" &
      pids+=($!)
    done
    for ((j = i; j < i + ${#pids[@]}; j++)); do
      report "${targets[j]}" "${pids[j - i]}" || failed=1
    done
    [ "$failed" -eq 0 ] || return 1
  done
}
tessaly_timed "run fuzz" run_all
