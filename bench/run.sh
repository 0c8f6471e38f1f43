#!/usr/bin/env bash
# Download benchmark: our engine against aria2c, curl and wget.
#
# Scenarios (SCENARIOS picks them by number):
#  1  loopback nginx, 1 GiB random file at full speed; ratios to one `curl -o`
#     stream (goal: wall and CPU at most 1.0x, RSS under 32 MB).
#  2  loopback nginx, 256 MiB behind limit_rate 4m (informative: nginx lets
#     each request send one second's worth at once, so it is not a true
#     per-connection limit).
#  3  services-sim, 256 MiB paced at 4 MiB/s per connection from the first
#     byte (no burst); ratio to `aria2c -x4` (goal: throughput at least
#     0.95x, i.e. wall at most 1.05x).
#  4  far server: services-sim, 128 MiB, 150 ms before every answer
#     (`latency` fault) and 8 MiB/s per connection; ratio to
#     `aria2c -x4 -s4 -k1M` (goal: at most 1.0x).
#  5  near server: the same with 40 ms (goal: at most 0.9x aria2c -x4).
#  6  memory: the engine alone on sparse virtual files of 1, 4 and 16 GiB
#     from services-sim (goal: peak RSS under 32 MB at 16 GiB; one run each).
#
# Every scenario runs each tool RUNS times, interleaved (so machine noise
# spreads over all tools), and prints the median wall time, user+system CPU
# time and peak RSS of each tool with its ratios to the scenario's
# reference tool. A summary of the goals' ratios closes the output.
#
# Installs what it needs itself (scripts/setup.sh --bench: nginx-light aria2 curl wget time).
# Usage: bench/run.sh            (BUILD_DIR=build RUNS=3 WORK=$TMPDIR SCENARIOS="1 2 3 4 5 6" by default)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$repo/build}
runs=${RUNS:-3}
scenarios=" ${SCENARIOS:-1 2 3 4 5 6} "
want() { [[ "$scenarios" == *" $1 "* ]]; }

bash "$repo/scripts/setup.sh" --bench
for tool in nginx aria2c curl wget /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/setup.sh --bench" >&2; exit 1; }
done

echo "Building download-bench in $build"
cmake -S "$repo" -B "$build" >/dev/null
cmake --build "$build" --target download-bench services-sim -j2 >/dev/null
engine=$build/bench/download-bench
simulator=$build/tools/services/services-sim

work=$(mktemp -d "${WORK:-${TMPDIR:-/tmp}}/download-bench.XXXXXX")
nginx_pid=""
sim_pid=""
# shellcheck source=bench/sim.sh
source "$repo/bench/sim.sh"
cleanup() {
  for pid in $nginx_pid $sim_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/out" "$work/nginx-tmp" "$work/times"
# nginx's workers drop to an unprivileged user when started as root.
chmod 755 "$work" "$work/www"
echo "Making test files in $work/www"
head -c $((1024 * 1024 * 1024)) /dev/urandom >"$work/www/big.bin"
head -c $((256 * 1024 * 1024)) /dev/urandom >"$work/www/limited.bin"
head -c $((128 * 1024 * 1024)) /dev/urandom >"$work/www/far.bin"
md5_big=$(md5sum "$work/www/big.bin" | cut -d' ' -f1)
md5_limited=$(md5sum "$work/www/limited.bin" | cut -d' ' -f1)
md5_far=$(md5sum "$work/www/far.bin" | cut -d' ' -f1)
summary=$work/summary

# start_nginx PORT: true once nginx answers on PORT, false when it gave up
# (the port was taken).
start_nginx() {
  port=$1
  cat >"$work/nginx.conf" <<EOF
  daemon off;
  worker_processes auto;
  pid $work/nginx.pid;
  error_log $work/nginx-error.log;
  events { worker_connections 512; }
  http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    client_body_temp_path $work/nginx-tmp/body;
    proxy_temp_path $work/nginx-tmp/proxy;
    fastcgi_temp_path $work/nginx-tmp/fastcgi;
    uwsgi_temp_path $work/nginx-tmp/uwsgi;
    scgi_temp_path $work/nginx-tmp/scgi;
    server {
      listen 127.0.0.1:$port;
      root $work/www;
      location = /limited.bin { limit_rate 4m; }
    }
  }
EOF
  nginx -c "$work/nginx.conf" -p "$work" &
  nginx_pid=$!
  for _ in $(seq 100); do
    curl -sfI "http://127.0.0.1:$port/big.bin" >/dev/null 2>&1 && return 0
    kill -0 "$nginx_pid" 2>/dev/null || { wait "$nginx_pid" 2>/dev/null || true; nginx_pid=""; return 1; }
    sleep 0.1
  done
  kill "$nginx_pid" 2>/dev/null || true
  wait "$nginx_pid" 2>/dev/null || true
  nginx_pid=""
  return 1
}

# Ports below the ephemeral range, so no outgoing connection holds one; a
# port another server holds makes nginx exit, and the next one is tried.
started=""
for _ in $(seq 20); do
  if start_nginx $((20000 + RANDOM % 12000)) 2>>"$work/nginx-start.log"; then started=1; break; fi
done
[[ -n "$started" ]] || { echo "nginx did not start:" >&2; cat "$work/nginx-start.log" >&2; exit 1; }
echo "nginx on 127.0.0.1:$port"

all_tools=(engine aria2c-x8 aria2c-x4 curl wget)

# run TOOL URL OUTPUT TIMEFILE: one download under GNU time.
run() {
  local tool=$1 url=$2 out=$3 tf=$4
  rm -f "$out" "$out".* "$out".aria2
  case $tool in
    engine) /usr/bin/time -f "%e %U %S %M" -o "$tf" "$engine" "$url" "$out" ;;
    aria2c-x8) /usr/bin/time -f "%e %U %S %M" -o "$tf" aria2c -q -x8 -s8 -k1M --file-allocation=none \
                 --allow-overwrite=true -d "$(dirname "$out")" -o "$(basename "$out")" "$url" ;;
    aria2c-x4) /usr/bin/time -f "%e %U %S %M" -o "$tf" aria2c -q -x4 -s4 -k1M --file-allocation=none \
                 --allow-overwrite=true -d "$(dirname "$out")" -o "$(basename "$out")" "$url" ;;
    curl) /usr/bin/time -f "%e %U %S %M" -o "$tf" curl -sf -o "$out" "$url" ;;
    wget) /usr/bin/time -f "%e %U %S %M" -o "$tf" wget -q -O "$out" "$url" ;;
  esac
}

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# bench TAG NAME URL MD5 REF TOOL...: REF is the tool the ratios are taken to
# (one of TOOLS); a ratio line for the engine goes to the summary.
bench() {
  local tag=$1 name=$2 url=$3 md5=$4 ref=$5
  shift 5
  local tools=("$@") file
  file=$(basename "$url")
  echo
  echo "== $name: $runs runs per tool =="
  # Odd runs go forward, even runs backward, so no tool always follows the
  # same one: on this virtual machine a download right after another one's
  # file was deleted was at times several times slower.
  local n=${#tools[@]}
  for r in $(seq "$runs"); do
    for k in $(seq 0 $((n - 1))); do
      local t=${tools[$((r % 2 == 1 ? k : n - 1 - k))]}
      local out="$work/out/$t-$file" tf="$work/times/$tag-$t-$r"
      if ! run "$t" "$url" "$out" "$tf"; then echo "  $t run $r FAILED" >&2; fi
      if [[ $r == 1 && -n "$md5" ]]; then
        local got
        got=$(md5sum "$out" 2>/dev/null | cut -d' ' -f1 || true)
        [[ "$got" == "$md5" ]] || echo "  $t: WRONG CONTENT ($got)" >&2
      fi
      rm -f "$out" "$out".* "$out".aria2
      printf '  run %s %-10s %s\n' "$r" "$t" "$(cat "$tf" 2>/dev/null | tail -1)"
    done
  done
  declare -A wall cpu rss
  for t in "${tools[@]}"; do
    wall[$t]=$(for r in $(seq "$runs"); do tail -1 "$work/times/$tag-$t-$r" | awk '{print $1}'; done | median)
    cpu[$t]=$(for r in $(seq "$runs"); do tail -1 "$work/times/$tag-$t-$r" | awk '{print $2 + $3}'; done | median)
    rss[$t]=$(for r in $(seq "$runs"); do tail -1 "$work/times/$tag-$t-$r" | awk '{print $4 / 1024}'; done | median)
  done
  printf '%-10s %8s %8s %8s | %9s %9s %9s\n' tool "wall s" "cpu s" "rss MB" "wall/ref" "cpu/ref" "rss/ref"
  for t in "${tools[@]}"; do
    awk -v t="$t" -v w="${wall[$t]}" -v c="${cpu[$t]}" -v m="${rss[$t]}" \
        -v rw="${wall[$ref]}" -v rc="${cpu[$ref]}" -v rm="${rss[$ref]}" \
        'BEGIN { printf "%-10s %8.2f %8.2f %8.1f | %9.2f %9.2f %9.2f\n", t, w, c, m, w / rw, (rc > 0 ? c / rc : 0), m / rm }'
  done
  awk -v n="$name" -v ref="$ref" -v w="${wall[engine]}" -v c="${cpu[engine]}" -v m="${rss[engine]}" \
      -v rw="${wall[$ref]}" -v rc="${cpu[$ref]}" \
      'BEGIN { printf "%-62s wall %.2fx (%.2f s / %.2f s)  cpu %.2fx  rss %.1f MB   vs %s\n", n, w / rw, w, rw, (rc > 0 ? c / rc : 0), m, ref }' \
      >>"$summary"
}

want 1 && bench big "1 GiB, loopback nginx" "http://127.0.0.1:$port/big.bin" "$md5_big" curl "${all_tools[@]}"
want 2 && bench limited "256 MiB, nginx limit_rate 4m" "http://127.0.0.1:$port/limited.bin" "$md5_limited" aria2c-x4 \
  "${all_tools[@]}"

if want 3 || want 4 || want 5 || want 6; then
  start_simulator "$simulator" "$work" || exit 1
fi
sim_url() { echo "http://127.0.0.1:$sim_port$1"; }

# Single-stream tools take 64 s a run here, so only the segmented ones are compared.
if want 3; then
  sim_post file "{\"path\":\"/limited.bin\",\"source\":\"$work/www/limited.bin\"}"
  sim_post fault '{"path":"/limited.bin","kind":"rate","bytes_per_sec":4194304}'
  bench paced "256 MiB, 4 MiB/s per connection, no burst (services-sim)" "$(sim_url /limited.bin)" \
    "$md5_limited" aria2c-x4 engine aria2c-x8 aria2c-x4
fi

# far PATH MS: the 128 MiB file behind MS before every answer and 8 MiB/s per connection.
far() {
  sim_post file "{\"path\":\"$1\",\"source\":\"$work/www/far.bin\"}"
  sim_post fault "{\"path\":\"$1\",\"kind\":\"latency\",\"ms\":$2}"
  sim_post fault "{\"path\":\"$1\",\"kind\":\"rate\",\"bytes_per_sec\":8388608}"
  bench "far$2" "128 MiB, $2 ms per answer, 8 MiB/s per connection" "$(sim_url "$1")" "$md5_far" aria2c-x4 \
    engine aria2c-x4 aria2c-x8
}
want 4 && far /far.bin 150
want 5 && far /near.bin 40

if want 6; then
  echo
  echo "== memory: the engine on sparse virtual files (services-sim), one run each =="
  for gib in 1 4 16; do
    sim_post file "{\"path\":\"/v$gib.bin\",\"size\":$((gib * 1024 * 1024 * 1024)),\"seed\":$gib}"
    tf="$work/times/mem-$gib"
    run engine "$(sim_url "/v$gib.bin")" "$work/out/v$gib.bin" "$tf" || echo "  engine $gib GiB FAILED" >&2
    rm -f "$work/out/v$gib.bin" "$work/out/v$gib.bin".*
    awk -v g="$gib" '{ printf "  %2d GiB: wall %.2f s, cpu %.2f s, peak RSS %.1f MB\n", g, $1, $2 + $3, $4 / 1024 }' \
      <(tail -1 "$tf") | tee -a "$summary"
  done
fi

echo
echo "== summary (medians of $runs runs; machine: $(nproc) cores, $(uname -r); $(date -u '+%Y-%m-%d %H:%M UTC')) =="
cat "$summary" 2>/dev/null || true
