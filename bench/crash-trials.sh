#!/usr/bin/env bash
# Crash trials of the download engine: N times, download a 256 MiB file that
# the services simulator paces per connection, kill -9 the downloader at a
# random moment once or twice, then let a last run resume it. Counts wrong
# digests, failed resumes and hangs out of N; exits non-zero on any.
# Usage: bench/crash-trials.sh N   (BUILD_DIR=build, RATE bytes/s per connection, 8 MiB/s by default,
#        KILL_WINDOW seconds from a start in which the kill lands, 12 by default)
set -euo pipefail

trials=${1:?usage: bench/crash-trials.sh N}
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$repo/build}
rate=${RATE:-8388608}
window=${KILL_WINDOW:-12}
size=$((256 * 1048576))
hang_limit=600  # seconds for the resuming run; the engine's own limits are far below

cmake --build "$build" --target download_child services-sim -j2 >/dev/null
child=$build/tests/download/download_child
simulator=$build/tools/services/services-sim

work=$(mktemp -d "${TMPDIR:-/tmp}/crash-trials.XXXXXX")
sim_pid=""
cleanup() {
  [[ -n "$sim_pid" ]] && kill "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=bench/sim.sh
source "$repo/bench/sim.sh"
start_simulator "$simulator" "$work" || exit 1
port=$sim_port

wrong=0 failed=0 hangs=0 hit=0
for ((trial = 1; trial <= trials; trial++)); do
  seed=$((RANDOM * 32768 + RANDOM))
  sim_post reset '{}'
  sim_post file "{\"path\":\"/big.bin\",\"size\":$size,\"seed\":$seed}"
  sim_post file "{\"path\":\"/reference.bin\",\"size\":$size,\"seed\":$seed}"
  sim_post fault "{\"path\":\"/big.bin\",\"kind\":\"rate\",\"bytes_per_sec\":$rate}"
  expected=$(curl -sf "http://127.0.0.1:$port/reference.bin" | md5sum | cut -d' ' -f1)
  out="$work/setup_$trial.exe"
  kills=$((1 + RANDOM % 2))
  for ((k = 0; k < kills; k++)); do
    "$child" "http://127.0.0.1:$port/big.bin" "$out" &
    pid=$!
    # A random moment in the window; choose it shorter than the whole download.
    sleep "$((RANDOM % window)).$((RANDOM % 10))"
    # A child that already finished is a zombie until waited for: not a hit.
    if [[ -r /proc/$pid/stat && $(awk '{print $3}' "/proc/$pid/stat") != Z ]]; then hit=$((hit + 1)); fi
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rc=0
  timeout --signal=KILL "$hang_limit" "$child" "http://127.0.0.1:$port/big.bin" "$out" || rc=$?
  if ((rc == 137)); then
    hangs=$((hangs + 1)); verdict="hang"
  elif ((rc != 1)); then
    failed=$((failed + 1)); verdict="resume failed ($rc)"
  elif [[ $(md5sum <"$out" | cut -d' ' -f1) != "$expected" ]]; then
    wrong=$((wrong + 1)); verdict="WRONG DIGEST"
  else
    verdict="ok"
  fi
  echo "trial $trial/$trials: $kills kill(s), $verdict"
  rm -f "$out" "$out.xml" "$out.db"
done
echo "crash trials: $trials, kills that hit a running download: $hit;" \
  "wrong digests $wrong/$trials, failed resumes $failed/$trials, hangs $hangs/$trials"
((wrong + failed + hangs == 0))
