#!/usr/bin/env bash
# Download benchmark: our engine against aria2c, curl and wget.
#
# Starts nginx on loopback with its own configuration in a temporary folder,
# serves a 1 GiB random file at full speed and a 256 MiB one behind a
# per-connection limit of 4 MiB/s, downloads each with every tool RUNS times
# (runs interleaved, so machine noise spreads over all tools) and prints the
# median wall time, user+system CPU time and peak RSS, with ratios to
# `aria2c -x8` (and, for the rate-limited file, to `aria2c -x4`, which uses as
# many connections as our engine on a 2-core machine).
#
# nginx's limit_rate is per request and lets each request send one second's
# worth (4 MiB) at once, so 1 MiB segment requests are never slowed by it. A
# third run therefore serves the 256 MiB file from our services simulator,
# which paces every answer at 4 MiB/s from its first byte (no burst): that is
# a true per-connection limit for every tool.
#
# Installs what it needs itself (scripts/setup.sh --bench: nginx-light aria2 curl wget time).
# Usage: bench/run.sh            (BUILD_DIR=build RUNS=3 WORK=$TMPDIR SCENARIOS="1 2 3" by default)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$repo/build}
runs=${RUNS:-3}
scenarios=" ${SCENARIOS:-1 2 3} "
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
md5_big=$(md5sum "$work/www/big.bin" | cut -d' ' -f1)
md5_limited=$(md5sum "$work/www/limited.bin" | cut -d' ' -f1)

# A free loopback port: nothing answers a connection to it.
port=""
for _ in $(seq 50); do
  p=$((20000 + RANDOM % 40000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then port=$p; break; fi
done
[[ -n "$port" ]] || { echo "no free port" >&2; exit 1; }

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
  curl -sfI "http://127.0.0.1:$port/big.bin" >/dev/null 2>&1 && break
  sleep 0.1
done
curl -sfI "http://127.0.0.1:$port/big.bin" >/dev/null || { echo "nginx did not start" >&2; exit 1; }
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

# bench TAG NAME URL MD5 TOOL...
bench() {
  local tag=$1 name=$2 url=$3 md5=$4
  shift 4
  local tools=("$@") file
  file=$(basename "$url")
  echo
  echo "== $name: $runs runs per tool =="
  for r in $(seq "$runs"); do
    for t in "${tools[@]}"; do
      local out="$work/out/$t-$file" tf="$work/times/$tag-$t-$r"
      if ! run "$t" "$url" "$out" "$tf"; then echo "  $t run $r FAILED" >&2; fi
      if [[ $r == 1 ]]; then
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
  printf '%-10s %8s %8s %8s | %9s %9s %9s | %9s\n' tool "wall s" "cpu s" "rss MB" "wall/x8" "cpu/x8" "rss/x8" "wall/x4"
  for t in "${tools[@]}"; do
    awk -v t="$t" -v w="${wall[$t]}" -v c="${cpu[$t]}" -v m="${rss[$t]}" \
        -v w8="${wall[aria2c-x8]}" -v c8="${cpu[aria2c-x8]}" -v m8="${rss[aria2c-x8]}" -v w4="${wall[aria2c-x4]}" \
        'BEGIN { printf "%-10s %8.2f %8.2f %8.1f | %9.2f %9.2f %9.2f | %9.2f\n", t, w, c, m, w / w8, c / c8, m / m8, w / w4 }'
  done
}

want 1 && bench big "1 GiB, unthrottled" "http://127.0.0.1:$port/big.bin" "$md5_big" "${all_tools[@]}"
want 2 && bench limited "256 MiB, nginx limit_rate 4m" "http://127.0.0.1:$port/limited.bin" "$md5_limited" "${all_tools[@]}"

want 3 || exit 0
# The simulator: strict pacing per answer. Single-stream tools take 64 s a
# run here as with nginx, so only the segmented ones are compared.
"$simulator" --bind 127.0.0.1 >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
sim_port=""
for _ in $(seq 100); do
  sim_port=$(awk '/^LISTENING/ {print $2}' "$work/sim.out")
  [[ -n "$sim_port" ]] && break
  sleep 0.1
done
[[ -n "$sim_port" ]] || { echo "services-sim did not start" >&2; exit 1; }
sim_post() { curl -sf -X POST -H 'Content-Type: application/json' -d "$2" "http://127.0.0.1:$sim_port/_sim/$1" >/dev/null; }
sim_post file "{\"path\":\"/limited.bin\",\"source\":\"$work/www/limited.bin\"}"
sim_post fault '{"path":"/limited.bin","kind":"rate","bytes_per_sec":4194304}'
bench paced "256 MiB, 4 MiB/s per connection without burst (services-sim)" "http://127.0.0.1:$sim_port/limited.bin" \
  "$md5_limited" engine aria2c-x8 aria2c-x4
