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
#  7  loopback nginx over TLS (HTTP/1.1 only), the 1 GiB file, a test CA made
#     here with openssl and given to every tool (the engine through the CaFile
#     setting); ratios to one `curl --cacert` stream (goal: wall and CPU at
#     most 1.0x; peak RSS reported).
#  8  HTTP/2: the same file from a TLS port that also offers h2; the engine
#     made to ask for HTTP/2 (download-bench --http2) against its default
#     HTTP/1.1. Informative: the default should be the faster of the two.
#     Skipped when nginx lacks http_v2.
#  9  TLS set-up: nginx logs every request's connection and whether its TLS
#     session was resumed; per 1 GiB download, the connections, full and
#     resumed handshakes and requests per connection (goal: one handshake per
#     connection). Each run is a new process, so a run without any full
#     handshake would mean sessions outlive the process.
#
# 10  far server over TLS: nginx with TLS in front of services-sim
#     (proxy_buffering off, so the simulator's pacing passes through), 150 ms
#     before every answer and 8 MiB/s per connection, 128 MiB; ratio to
#     `aria2c -x4`, with one curl stream and the ideal for the engine's
#     connection count (goal: within 5 % of the ideal, no slower than aria2c).
#
# WORKERS=N fixes the engine's worker count (download-bench --workers), so a
# row can be measured at 4 workers and at a many-processor machine's default.
#
# Every scenario runs each tool RUNS times, interleaved (so machine noise
# spreads over all tools), and prints the median wall time, user+system CPU
# time and peak RSS of each tool with its ratios to the scenario's
# reference tool. A summary of the goals' ratios closes the output.
#
# Installs what it needs itself (scripts/setup.sh --bench: nginx-light aria2 curl wget time).
# Usage: bench/run.sh            (BUILD_DIR=build RUNS=3 WORK=$TMPDIR SCENARIOS="1 2 3 4 5 6 7 8 9 10" by default)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$repo/build}
runs=${RUNS:-3}
scenarios=" ${SCENARIOS:-1 2 3 4 5 6 7 8 9 10} "
engine_workers=()
[[ -z "${WORKERS:-}" ]] || engine_workers=(--workers "$WORKERS")
want() { [[ "$scenarios" == *" $1 "* ]]; }

bash "$repo/scripts/setup.sh" --bench
for tool in nginx aria2c curl wget /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/setup.sh --bench" >&2; exit 1; }
done
tls=""
if want 7 || want 8 || want 9 || want 10; then
  tls=1
  command -v openssl >/dev/null || { echo "missing openssl, which scenarios 7 to 9 need" >&2; exit 1; }
fi

echo "Building download-bench in $build"
cmake -S "$repo" -B "$build" >/dev/null
cmake --build "$build" --target download-bench services-sim -j2 >/dev/null
engine=$build/bench/download-bench
simulator=$build/tools/services/services-sim

work=$(mktemp -d "${WORK:-${TMPDIR:-/tmp}}/download-bench.XXXXXX")
nginx_pid=""
sim_pid=""
proxy_pid=""
# shellcheck source=bench/sim.sh
source "$repo/bench/sim.sh"
cleanup() {
  for pid in $nginx_pid $sim_pid $proxy_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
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

# A test CA and a server certificate for 127.0.0.1 signed by it; only the
# tools told of the CA trust the TLS servers.
pki=$work/pki
ca=$pki/ca.pem
have_h2=""
tls_log=$work/tls-access.log
if [[ -n "$tls" ]]; then
  mkdir -p "$pki"
  {
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
      -subj "/CN=download-bench test CA" -addext "basicConstraints=critical,CA:TRUE" \
      -addext "keyUsage=critical,keyCertSign,cRLSign" -keyout "$pki/ca.key" -out "$ca"
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=127.0.0.1" \
      -keyout "$pki/server.key" -out "$pki/server.csr"
    printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >"$pki/server.ext"
    openssl x509 -req -in "$pki/server.csr" -CA "$ca" -CAkey "$pki/ca.key" -CAcreateserial -days 2 \
      -extfile "$pki/server.ext" -out "$pki/server.pem"
  } >"$pki/openssl.log" 2>&1 || { echo "test certificates not made:" >&2; cat "$pki/openssl.log" >&2; exit 1; }
  nginx -V 2>&1 | grep -q -- --with-http_v2_module && have_h2=1
fi

# start_nginx PORT: true once nginx answers on PORT, false when it gave up
# (a port was taken). With a TLS scenario, TLS listens on PORT+1 (HTTP/1.1
# only) and PORT+2 (also h2, when nginx has it).
start_nginx() {
  port=$1
  tls_port=$((port + 1))
  h2_port=$((port + 2))
  local h2="" tls_conf=""
  [[ -n "$have_h2" ]] && h2=" http2"
  [[ -z "$tls" ]] || tls_conf=$(cat <<EOF
    # One line per request: the connection (unique in this nginx), its
    # request count so far, and "r" when its TLS session was resumed.
    log_format tls '\$pid:\$connection \$connection_requests \$ssl_session_reused \$ssl_protocol \$server_protocol \$request_method \$status \$body_bytes_sent';
    ssl_certificate $pki/server.pem;
    ssl_certificate_key $pki/server.key;
    # nginx 1.22 leaves TLSv1.3 out by default; servers today offer it.
    ssl_protocols TLSv1.2 TLSv1.3;
    # A server that keeps sessions, so resumption is the client's choice.
    ssl_session_cache shared:tls:4m;
    server {
      listen 127.0.0.1:$tls_port ssl;
      root $work/www;
      access_log $tls_log tls;
    }
    server {
      listen 127.0.0.1:$h2_port ssl$h2;
      root $work/www;
      access_log $tls_log tls;
    }
EOF
)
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
$tls_conf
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
[[ -z "$tls" ]] || echo "nginx over TLS on 127.0.0.1:$tls_port (HTTP/1.1) and $h2_port$([[ -n "$have_h2" ]] && echo " (also h2)")"

all_tools=(engine aria2c-x8 aria2c-x4 curl wget)

# run TOOL URL OUTPUT TIMEFILE: one download under GNU time. An https URL
# gives each tool the test CA. engine-h2 is the engine asking for HTTP/2;
# curl-h1 and curl-h2 are curl pinned to HTTP/1.1 and HTTP/2.
run() {
  local tool=$1 url=$2 out=$3 tf=$4
  local engine_ca=() curl_ca=() other_ca=()
  if [[ $url == https://* ]]; then
    engine_ca=(--ca-file "$ca")
    curl_ca=(--cacert "$ca")
    other_ca=(--ca-certificate="$ca")
  fi
  rm -f "$out" "$out".* "$out".aria2
  case $tool in
    engine) /usr/bin/time -f "%e %U %S %M" -o "$tf" "$engine" "${engine_workers[@]}" "${engine_ca[@]}" "$url" "$out" ;;
    engine-h2) /usr/bin/time -f "%e %U %S %M" -o "$tf" "$engine" "${engine_workers[@]}" --http2 "${engine_ca[@]}" \
                 "$url" "$out" ;;
    aria2c-x8) /usr/bin/time -f "%e %U %S %M" -o "$tf" aria2c -q -x8 -s8 -k1M --file-allocation=none \
                 "${other_ca[@]}" --allow-overwrite=true -d "$(dirname "$out")" -o "$(basename "$out")" "$url" ;;
    aria2c-x4) /usr/bin/time -f "%e %U %S %M" -o "$tf" aria2c -q -x4 -s4 -k1M --file-allocation=none \
                 "${other_ca[@]}" --allow-overwrite=true -d "$(dirname "$out")" -o "$(basename "$out")" "$url" ;;
    curl) /usr/bin/time -f "%e %U %S %M" -o "$tf" curl -sf "${curl_ca[@]}" -o "$out" "$url" ;;
    curl-h1) /usr/bin/time -f "%e %U %S %M" -o "$tf" curl -sf --http1.1 "${curl_ca[@]}" -o "$out" "$url" ;;
    curl-h2) /usr/bin/time -f "%e %U %S %M" -o "$tf" curl -sf --http2 "${curl_ca[@]}" -o "$out" "$url" ;;
    wget) /usr/bin/time -f "%e %U %S %M" -o "$tf" wget -q "${other_ca[@]}" -O "$out" "$url" ;;
  esac
}

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# bench TAG NAME URL MD5 REF TOOL...: REF is the tool the ratios are taken to
# (one of TOOLS); a ratio line for the engine (or for $subject, when set)
# goes to the summary.
bench() {
  local tag=$1 name=$2 url=$3 md5=$4 ref=$5 who=${subject:-engine}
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
  awk -v n="$name" -v ref="$ref" -v w="${wall[$who]}" -v c="${cpu[$who]}" -v m="${rss[$who]}" \
      -v rw="${wall[$ref]}" -v rc="${cpu[$ref]}" \
      'BEGIN { printf "%-62s wall %.2fx (%.2f s / %.2f s)  cpu %.2fx  rss %.1f MB   vs %s\n", n, w / rw, w, rw, (rc > 0 ? c / rc : 0), m, ref }' \
      >>"$summary"
}

want 1 && bench big "1 GiB, loopback nginx" "http://127.0.0.1:$port/big.bin" "$md5_big" curl "${all_tools[@]}"
want 2 && bench limited "256 MiB, nginx limit_rate 4m" "http://127.0.0.1:$port/limited.bin" "$md5_limited" aria2c-x4 \
  "${all_tools[@]}"

if want 3 || want 4 || want 5 || want 6 || want 10; then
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

tls_url() { echo "https://127.0.0.1:$1/big.bin"; }

# start_tls_proxy PORT: a second nginx, TLS on PORT in front of services-sim,
# passing every byte on as it comes (no buffering), so the simulator's
# latency and pacing reach the client as from a far server over TLS.
start_tls_proxy() {
  proxy_port=$1
  cat >"$work/proxy.conf" <<EOF
  daemon off;
  worker_processes auto;
  pid $work/proxy.pid;
  error_log $work/proxy-error.log;
  events { worker_connections 512; }
  http {
    access_log off;
    client_body_temp_path $work/nginx-tmp/pbody;
    proxy_temp_path $work/nginx-tmp/pproxy;
    fastcgi_temp_path $work/nginx-tmp/pfastcgi;
    uwsgi_temp_path $work/nginx-tmp/puwsgi;
    scgi_temp_path $work/nginx-tmp/pscgi;
    ssl_certificate $pki/server.pem;
    ssl_certificate_key $pki/server.key;
    ssl_protocols TLSv1.2 TLSv1.3;
    ssl_session_cache shared:ptls:4m;
    upstream sim { server 127.0.0.1:$sim_port; keepalive 64; }
    server {
      listen 127.0.0.1:$proxy_port ssl;
      location / {
        proxy_pass http://sim;
        proxy_http_version 1.1;
        proxy_set_header Connection "";
        proxy_buffering off;
        proxy_request_buffering off;
        proxy_read_timeout 300s;
      }
    }
  }
EOF
  nginx -c "$work/proxy.conf" -p "$work" &
  proxy_pid=$!
  for _ in $(seq 100); do
    curl -sf --cacert "$ca" -o /dev/null "https://127.0.0.1:$proxy_port/_sim/requests" 2>/dev/null && return 0
    kill -0 "$proxy_pid" 2>/dev/null || { wait "$proxy_pid" 2>/dev/null || true; proxy_pid=""; return 1; }
    sleep 0.1
  done
  return 1
}

# The engine's connections: its worker count, and no more than the segments.
engine_connections() {
  local w=${WORKERS:-}
  [[ -n "$w" ]] || w=$(( $(nproc) * 8 / 5 < 4 ? 4 : $(nproc) * 8 / 5 ))
  echo $(( w < $1 ? w : $1 ))
}

want 7 && bench tls "1 GiB, loopback nginx, TLS, HTTP/1.1" "$(tls_url "$tls_port")" "$md5_big" curl "${all_tools[@]}"

if want 8; then
  if [[ -n "$have_h2" ]]; then
    subject=engine-h2 bench h2 "1 GiB, loopback nginx, TLS, HTTP/2 against HTTP/1.1" "$(tls_url "$h2_port")" \
      "$md5_big" engine engine engine-h2 curl-h1 curl-h2
  else
    echo
    echo "== HTTP/2: skipped, this nginx has no http_v2 module ==" | tee -a "$summary"
  fi
fi

if want 10; then
  started=""
  for _ in $(seq 20); do
    if start_tls_proxy $((20000 + RANDOM % 12000)) 2>>"$work/proxy-start.log"; then started=1; break; fi
  done
  if [[ -z "$started" ]]; then
    echo "the TLS proxy did not start:" >&2
    cat "$work/proxy-start.log" "$work/proxy-error.log" >&2 2>/dev/null || true
  else
    sim_post file "{\"path\":\"/far-tls.bin\",\"source\":\"$work/www/far.bin\"}"
    sim_post fault '{"path":"/far-tls.bin","kind":"latency","ms":150}'
    sim_post fault '{"path":"/far-tls.bin","kind":"rate","bytes_per_sec":8388608}'
    bench fartls "128 MiB over TLS, 150 ms per answer, 8 MiB/s per connection" \
      "https://127.0.0.1:$proxy_port/far-tls.bin" "$md5_far" aria2c-x4 engine aria2c-x4 curl
    # The ideal: every connection busy at its 8 MiB/s from the first answer on.
    conns=$(engine_connections 128)
    awk -v n="$conns" 'BEGIN { printf "%-62s %.2f s for %d connections (128 MiB / (%d x 8 MiB/s) + 0.15 s)\n",
      "ideal of the far TLS row", 128 / (n * 8) + 0.15, n, n }' | tee -a "$summary"
  fi
fi

# handshakes LABEL TOOL URL: TOOL downloads URL RUNS times; each run's lines
# of nginx's TLS log give its connections, full and resumed handshakes and
# requests, and the medians go to the summary.
handshakes() {
  local label=$1 tool=$2 url=$3 out=$work/out/tls-setup.bin counts=$work/times/tls-setup-$2
  : >"$counts"
  for r in $(seq "$runs"); do
    : >"$tls_log"
    run "$tool" "$url" "$out" "$work/times/tls-setup-$tool-$r" || echo "  $tool run $r FAILED" >&2
    rm -f "$out" "$out".* "$out".aria2
    # nginx logs a request when it has handed over the last byte, which may
    # be a moment after the client has it.
    sleep 0.5
    awk '{ n++; if (!($1 in reused)) { reused[$1] = $3; proto[$1] = $4 " " $5 } if ($2 > most) most = $2 }
         END { for (k in reused) { conns++; if (reused[k] == "r") res++; else full++; p[proto[k]] = 1 }
               for (q in p) protos = protos (protos ? ", " : "") q
               printf "%d %d %d %d %d %s\n", conns, full, res, n, most, protos }' "$tls_log" >>"$counts"
    tail -1 "$counts" | awk -v r="$r" -v t="$tool" '{ p = $6; for (i = 7; i <= NF; i++) p = p " " $i
      printf "  run %s %-10s %d connections, %d full handshakes, %d resumed, %d requests (at most %d on one connection), %s\n", r, t, $1, $2, $3, $4, $5, p }'
  done
  local med=()
  for field in 1 2 3 4; do med+=("$(awk -v f="$field" '{ print $f }' "$counts" | median)"); done
  local fresh
  fresh=$(awk '$2 == 0 { z++ } END { print z + 0 }' "$counts")
  awk -v l="$label" -v c="${med[0]}" -v f="${med[1]}" -v s="${med[2]}" -v q="${med[3]}" -v z="$fresh" -v n="$runs" \
    'BEGIN { printf "%-62s %d connections, %d full + %d resumed handshakes, %d requests (%.1f per connection); runs without a full handshake: %d of %d\n", l, c, f, s, q, (c > 0 ? q / c : 0), z, n }' \
    | tee -a "$summary"
}

if want 9; then
  echo
  echo "== TLS set-up per 1 GiB download (nginx's log), $runs runs per tool =="
  handshakes "TLS set-up, engine, HTTP/1.1" engine "$(tls_url "$tls_port")"
  [[ -n "$have_h2" ]] && handshakes "TLS set-up, engine, HTTP/2" engine-h2 "$(tls_url "$h2_port")"
  handshakes "TLS set-up, curl" curl "$(tls_url "$tls_port")"
fi

echo
echo "== summary (medians of $runs runs; machine: $(nproc) cores, $(uname -r); engine workers: ${WORKERS:-default}; $(date -u '+%Y-%m-%d %H:%M UTC')) =="
cat "$summary" 2>/dev/null || true
