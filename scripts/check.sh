#!/usr/bin/env bash
# The checks beyond the normal suite (scripts/test.sh), each in a build folder
# of its own and building only what it runs:
#   asan  the whole suite with AddressSanitizer + UndefinedBehaviorSanitizer
#   tsan  the thread-heavy test programs with ThreadSanitizer
#   fuzz  every fuzz target for FUZZ_SECONDS (default 10) on its corpus
#   format  lists the C++ files .clang-format would change (scripts/format.sh
#         --check); builds nothing, so not among the defaults: .ci/run runs it first
# Usage: scripts/check.sh [asan] [tsan] [fuzz] [format]   (none given: asan tsan fuzz)
# Prints the time of each pass; exits non-zero when one fails.
set -euo pipefail
cd "$(dirname "$0")/.."
passes=("$@")
((${#passes[@]})) || passes=(asan tsan fuzz)
jobs="${CHECK_JOBS:-$(nproc)}"
if [[ " ${passes[*]} " == " format " ]]; then
  bash scripts/setup.sh
else
  bash scripts/setup.sh --fuzz
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
configure() {  # folder, extra cmake arguments...
  local dir="$1"; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
}

run_asan() {
  configure build-asan -DOI_SANITIZE=address
  cmake --build build-asan -j"$jobs"
  # Only third-party caches are suppressed (scripts/sanitizers/lsan.supp).
  LSAN_OPTIONS="suppressions=$PWD/scripts/sanitizers/lsan.supp:print_suppressions=0" \
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir build-asan --output-on-failure -j"$jobs"
}

tsan_programs=(download queries report weblog install ui transfer)
run_tsan() {
  local only targets=()
  only=$(IFS=';'; echo "${tsan_programs[*]}")
  configure build-tsan -DOI_SANITIZE=thread "-DOI_TEST_ONLY=$only"
  for p in "${tsan_programs[@]}"; do targets+=(--target "${p}_tests"); done
  # Folders with a second test program: ctest lists it, so it must be built.
  targets+=(--target events_tests --target ca_store_tests --target desktop_proxy_tests)
  cmake --build build-tsan -j"$jobs" "${targets[@]}" --target services-sim --target sample_package \
    --target download_child
  # A report fails the test program (exit code 66); suppressions name only third-party code.
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:exitcode=66:suppressions=$PWD/scripts/sanitizers/tsan.supp" \
    ctest --test-dir build-tsan --output-on-failure -j"$jobs"
}

run_fuzz() {
  FUZZ_BUILD_JOBS="$jobs" bash scripts/fuzz.sh "${FUZZ_SECONDS:-10}"
}

run_format() {
  FORMAT_JOBS="$jobs" bash scripts/format.sh --check
}

status=0
for pass in "${passes[@]}"; do
  start=$(date +%s)
  if "run_$pass"; then result=ok; else result=FAILED; status=1; fi
  echo "check $pass: $result in $(( $(date +%s) - start )) s"
done
exit "$status"
