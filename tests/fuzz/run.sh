#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in build/fuzz and runs each for a
# bounded time. FUZZ_SECONDS sets the time per target (default 20).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${FUZZ_SECONDS:-20}
build=build/fuzz
sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
targets=(fuzz_frame_reader fuzz_envelope_reader fuzz_catalog fuzz_chart_reader fuzz_song_entry fuzz_input_script
         fuzz_mp3_decoder fuzz_server_request fuzz_content_path fuzz_log_mask fuzz_id3_tags)
cmake --build "$build" --target "${targets[@]}"

for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  seeds="tests/fuzz/seeds/$target"
  echo "fuzz $target for ${seconds}s"
  # -rss_limit_mb keeps a runaway allocation a finding rather than a machine problem;
  # -close_fd_mask=2 keeps the code's own log lines out (libFuzzer and the sanitizers still report).
  log="$build/$target.log"
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -close_fd_mask=2 -print_final_stats=1 \
      -artifact_prefix="$build/$target-" \
      "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "fuzz $target found a failure; the input is saved as $build/$target-*" >&2
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
done
