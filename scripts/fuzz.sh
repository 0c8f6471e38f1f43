#!/usr/bin/env bash
# Builds every fuzz target (clang, libFuzzer, ASan+UBSan) in build-fuzz and
# runs each for SECONDS (default 60) on a copy of its seed corpus, or only the
# TARGETs named (data_service, layout, ...); the seeds
# themselves (fuzz/corpus, with any input that once crashed) are replayed
# first. New findings land in build-fuzz/findings/<target>/. Exits non-zero
# when a target fails.
set -euo pipefail
cd "$(dirname "$0")/.."
# Usage: scripts/fuzz.sh [SECONDS [TARGET...]]
seconds="${1:-60}"
shift $(($# > 0 ? 1 : 0))
only=("$@")
jobs="${FUZZ_BUILD_JOBS:-2}"
bash scripts/setup.sh --fuzz
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DOI_FUZZ=ON -DOI_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build build-fuzz --target fuzz_all -j"$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=()
for bin in build-fuzz/fuzz/fuzz_*; do
  [[ -x "$bin" ]] || continue
  name="${bin##*/fuzz_}"
  if ((${#only[@]})) && [[ " ${only[*]} " != *" $name "* ]]; then continue; fi
  seeds="fuzz/corpus/$name"
  work="build-fuzz/corpus/$name"
  findings="build-fuzz/findings/$name"
  mkdir -p "$work" "$findings"
  cp -n "$seeds"/* "$work"/ 2>/dev/null || true
  dict=()
  [[ -f "fuzz/dict/$name.dict" ]] && dict=(-dict="fuzz/dict/$name.dict")
  ((${#dict[@]})) || case "$name" in
    header_text) dict=(-dict=fuzz/dict/header_text.dict) ;;
    layout | language_file | task_file | download_info) dict=(-dict=fuzz/dict/xml.dict) ;;
    markup) dict=(-dict=fuzz/dict/markup.dict) ;;
    galog | registry | region) dict=(-dict=fuzz/dict/json.dict) ;;
  esac
  log="build-fuzz/findings/$name.log"
  if ! "$bin" -runs=0 "$seeds" >"$log" 2>&1; then
    echo "fuzz $name: a seed fails (see $log)"; failed+=("$name"); continue
  fi
  # One allocation over 1 GiB is a finding; the whole process gets libFuzzer's
  # usual 2 GiB, because ASan keeps every distinct allocation stack, and a
  # recursive JSON parser makes new ones all the time: the region target's
  # resident size passes 1 GiB in ten minutes with a flat live heap.
  if "$bin" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 -max_len=65536 \
      -artifact_prefix="$findings/" -print_final_stats=1 "$work" >"$log" 2>&1; then
    runs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
    echo "fuzz $name: ${runs:-?} executions in ${seconds}s, no finding"
  else
    echo "fuzz $name: FINDING (see $log and $findings)"; failed+=("$name")
  fi
done
if ((${#failed[@]})); then
  echo "fuzz failures: ${failed[*]}"; exit 1
fi
