#!/usr/bin/env bash
# Tries the release where nothing of this machine's build helps: in minimal
# Debian root file systems (debootstrap minbase; no jsoncpp, tinyxml2,
# libzip or libcurl), dist/online-installer installs the sample product from
# the services simulator, which runs on the host on a loopback port the
# chroot shares:
#   gtk     Debian 12 plus ca-certificates and libgtk-3-0
#   nogtk   Debian 12 plus ca-certificates
#   nossl   Debian 12 without OpenSSL (no libssl.so.3 or libcrypto.so.3)
#           and so without ca-certificates either
#   trixie  Debian 13 plus ca-certificates
# Each must end with exit 0 and a started product. Without GTK the window's
# absence is told in one line and the console goes on; without a CA store,
# so is that. Prints the binary's size and NEEDED list.
#
# Runs as root (debootstrap, chroot, a /proc mount). The root file systems
# stay in build-release/rootfs, so a second run is quick; the mirror is the
# one this machine's apt uses, read at run time. --rootfs-only stops once
# they exist.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${RELEASE_BUILD_DIR:-$root/build-release}
cache=$out/rootfs
bin=$root/dist/online-installer
rootfs_only=0
[[ "${1:-}" == --rootfs-only ]] && rootfs_only=1

say() { echo "release-check: $*"; }
die() { echo "release-check: FAILED: $*" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || die "needs root (debootstrap, chroot)"

if ! dpkg-query -W -f='${Status}' debootstrap 2>/dev/null | grep -q "install ok installed"; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
fi

# ---- The mirror and release this machine uses ------------------------------
. /etc/os-release
suite=${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}
mirror=""
for f in /etc/apt/sources.list.d/*.sources; do
  [[ -f "$f" ]] || continue
  mirror=$(awk -v suite="$suite" 'BEGIN { RS = "" }
    $0 ~ ("Suites:[^\n]*(^|[ \t])" suite "([ \t]|\n|$)") && $0 ~ /Types:[^\n]*deb/ {
      if (match($0, /URIs:[ \t]*[^ \t\n]+/)) { u = substr($0, RSTART, RLENGTH); sub(/URIs:[ \t]*/, "", u); print u; exit } }' "$f")
  [[ -n "$mirror" ]] && break
done
if [[ -z "$mirror" ]]; then
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$f" ]] || continue
    mirror=$(awk -v suite="$suite" '$1 == "deb" { i = 2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
      if ($(i + 1) == suite) { print $i; exit } }' "$f")
    [[ -n "$mirror" ]] && break
  done
fi
[[ -n "$mirror" ]] || die "no deb entry for $suite in the apt configuration"

# ---- Root file systems -------------------------------------------------------
mkdir -p "$cache/debs"
# Without GTK: debootstrap. With GTK: a copy of it plus libgtk-3-0 through
# apt inside (debootstrap's own resolver takes no alternatives, and GTK's
# settings back end depends on "default-dbus-session-bus | dbus-session-bus").
if [[ ! -f "$cache/nogtk/.complete" ]]; then
  say "debootstrap nogtk (minbase, ca-certificates)"
  rm -rf "$cache/nogtk"
  debootstrap --variant=minbase --include=ca-certificates --cache-dir="$cache/debs" "$suite" "$cache/nogtk" \
    "$mirror" >"$cache/nogtk.log" 2>&1 || { tail -n 30 "$cache/nogtk.log" >&2; die "debootstrap nogtk"; }
  touch "$cache/nogtk/.complete"
fi
if [[ ! -f "$cache/gtk/.complete" ]]; then
  say "gtk: the same plus libgtk-3-0"
  rm -rf "$cache/gtk"
  cp -a "$cache/nogtk" "$cache/gtk"
  rm -f "$cache/gtk/.complete"
  cp /etc/resolv.conf "$cache/gtk/etc/resolv.conf"
  mount -t proc proc "$cache/gtk/proc"
  status=0
  { chroot "$cache/gtk" apt-get update -qq &&
    chroot "$cache/gtk" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends libgtk-3-0 &&
    chroot "$cache/gtk" apt-get clean; } >"$cache/gtk.log" 2>&1 || status=$?
  umount "$cache/gtk/proc"
  ((status == 0)) || { tail -n 30 "$cache/gtk.log" >&2; die "installing libgtk-3-0 in the gtk root file system"; }
  touch "$cache/gtk/.complete"
fi

# Without OpenSSL: the Debian 12 one with OpenSSL's packages taken out (and
# ca-certificates, which needs them); nothing of it may be left.
if [[ ! -f "$cache/nossl/.complete" ]]; then
  say "nossl: the Debian 12 one without OpenSSL"
  rm -rf "$cache/nossl"
  cp -a "$cache/nogtk" "$cache/nossl"
  rm -f "$cache/nossl/.complete"
  chroot "$cache/nossl" dpkg --purge --force-depends ca-certificates openssl libssl3 >"$cache/nossl.log" 2>&1 ||
    { tail -n 30 "$cache/nossl.log" >&2; die "taking OpenSSL out of the nossl root file system"; }
  touch "$cache/nossl/.complete"
fi
# Debian 13 (trixie) from the same mirror.
if [[ ! -f "$cache/trixie/.complete" ]]; then
  say "debootstrap trixie (Debian 13, minbase, ca-certificates)"
  rm -rf "$cache/trixie"
  mkdir -p "$cache/debs-trixie"
  debootstrap --variant=minbase --include=ca-certificates --cache-dir="$cache/debs-trixie" trixie "$cache/trixie" \
    "$mirror" >"$cache/trixie.log" 2>&1 || { tail -n 30 "$cache/trixie.log" >&2; die "debootstrap trixie"; }
  touch "$cache/trixie/.complete"
fi

libs_of() { chroot "$1" dpkg-query -W -f='${Package}\n' 2>/dev/null; }
for name in gtk nogtk nossl trixie; do
  present=$(libs_of "$cache/$name" | grep -E '^(libjsoncpp|libtinyxml2|libzip[0-9]|libcurl)' || true)
  [[ -z "$present" ]] || die "the $name root file system holds $(echo $present)"
done
libs_of "$cache/gtk" | grep -qx 'libgtk-3-0' || die "no libgtk-3-0 in the gtk root file system"
libs_of "$cache/nogtk" | grep -Eq '^(libgtk-3-0|libgdk-pixbuf|libglib2)' && die "GTK's stack in the nogtk root file system"
ssl_left=$(find "$cache/nossl" -xdev \( -name 'libssl.so*' -o -name 'libcrypto.so*' \) -print -quit)
[[ -z "$ssl_left" ]] || die "OpenSSL left in the nossl root file system: $ssl_left"
grep -q '^VERSION_ID="13"' "$cache/trixie/etc/os-release" || die "the trixie root file system is no Debian 13"

((rootfs_only)) && exit 0

# The release and what the check serves: the simulator (runs here) and the
# signed sample package, from the release build (its programs link the C++
# runtime in, so they run in the chroot too).
[[ -x "$bin" && -f "$bin.sha256" ]] || bash scripts/release.sh
(cd dist && sha256sum -c --quiet online-installer.sha256) || die "dist/online-installer does not match its checksum"
build=$out/build
say "building the simulator and the sample package"
cmake --build "$build" -j"$(nproc)" --target services-sim sample_package >"$out/check-build.log" 2>&1 ||
  { tail -n 30 "$out/check-build.log" >&2; die "building services-sim and sample_package"; }
package_dir=$build/tools/sample-product
for f in "$package_dir/ArbeloPictureReader_setup.exe" "$package_dir/pki/ca.pem"; do
  [[ -f "$f" ]] || die "$f missing"
done

# ---- The simulator -------------------------------------------------------------
work=$(mktemp -d "${TMPDIR:-/tmp}/release-check.XXXXXX")
sim_pid=""
tls_sim_pid=""
mounted=()
cleanup() {
  local m
  for m in "${mounted[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true; done
  if [[ -n "$sim_pid" ]]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  if [[ -n "$tls_sim_pid" ]]; then kill "$tls_sim_pid" 2>/dev/null || true; wait "$tls_sim_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT INT TERM

mkfifo "$work/sim.out"
"$build/tools/services/services-sim" >"$work/sim.out" 2>"$work/sim.log" &
sim_pid=$!
read -r word port <"$work/sim.out"
[[ "$word" == LISTENING ]] || die "the simulator did not start"
cat "$work/sim.out" >>"$work/sim.log" &
base="http://127.0.0.1:$port"
md5=$(tr -d ' \n' <"$package_dir/ArbeloPictureReader_setup.exe.md5")
post() { curl -fsS -X POST -H 'Content-Type: application/json' -d "$2" "$base$1" >/dev/null; }
post /_sim/file "{\"path\":\"/arbelo/ArbeloPictureReader_setup.exe\",\"source\":\"$package_dir/ArbeloPictureReader_setup.exe\"}"
post /_sim/download_info "{\"Software_id\":1207,\"Software_name\":\"Arbelo Picture Reader\",
  \"Software_version\":\"3.2.1\",\"Process_name\":\"ArbeloPictureReader\",\"Md5\":\"$md5\",
  \"Download_url\":\"{base}/arbelo/ArbeloPictureReader_setup.exe\",
  \"Extra_download_url\":\"{base}/arbelo/ArbeloPictureReader_setup.exe\"}"
geo=$(printf '%s' "$base/geo/json" | base64 -w0)

# A second simulator over TLS takes the usage events, with a certificate of a
# CA made here that only SSL_CERT_FILE names: events that arrive show that
# the linked-in libcurl found its CAs at run time in the chroot.
tls=$work/tls
mkdir -p "$tls"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$tls/ca.key" -out "$tls/ca.pem" -days 2 \
  -subj "/CN=release-check CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" >/dev/null 2>&1 &&
openssl req -newkey rsa:2048 -nodes -keyout "$tls/server.key" -out "$tls/server.csr" -subj "/CN=127.0.0.1" \
  >/dev/null 2>&1 &&
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >"$tls/ext" &&
openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -CAcreateserial \
  -out "$tls/server.pem" -days 2 -extfile "$tls/ext" >/dev/null 2>&1 || die "making the TLS test certificates"
mkfifo "$work/tls-sim.out"
"$build/tools/services/services-sim" --tls-cert "$tls/server.pem" --tls-key "$tls/server.key" \
  >"$work/tls-sim.out" 2>"$work/tls-sim.log" &
tls_sim_pid=$!
read -r word tls_port <"$work/tls-sim.out"
[[ "$word" == LISTENING ]] || die "the TLS simulator did not start"
cat "$work/tls-sim.out" >>"$work/tls-sim.log" &
tls_base="https://127.0.0.1:$tls_port"

# ---- One install in a root file system --------------------------------------
# run_in NAME LABEL ARGS...: a fresh copy of the program and its settings in
# /root/check of the chroot, the install, and the checks of its result.
run_in() {
  local name=$1 label=$2 dir=$cache/$1
  shift 2
  local inside=/root/check
  rm -rf "$dir$inside"
  mkdir -p "$dir$inside/bin" "$dir$inside/home" "$dir$inside/cache" "$dir$inside/state" "$dir$inside/tmp" \
           "$dir$inside/Programs"
  chmod 700 "$dir$inside" "$dir$inside/cache"
  cp "$bin" "$dir$inside/bin/"
  cp "$package_dir/pki/ca.pem" "$dir$inside/ca.pem"
  cp "$tls/ca.pem" "$dir$inside/tls-ca.pem"
  cat >"$dir$inside/bin/qv_downloader.cfg" <<CFG
[Settings]
TestEnv=1
[Endpoints]
UpdateHost=127.0.0.1:$port
DataServiceHost=127.0.0.1:$port
DataServiceTestHost=127.0.0.1:$port
DataServiceScheme=http
DataSignKey=0123456789abcdef
GeoJsonUrlBase64=$geo
GeoCsvUrl=$base/geo/csv
KitServiceHost=127.0.0.1:$port
KitServiceHostAlt=127.0.0.1:$port
KitServiceScheme=http
ServiceAddressFileUrl=$base/downloads/service/softwarelog.txt
UserServiceBaseUrl=$base
DataCollectorUrl=$tls_base/collector
TestCollectorUrl=$tls_base/collector
Ga4CollectUrl=$tls_base/g/collect
AlertExceptionUrl=$base/api/exception/send
CaFile=$inside/ca.pem
SignerCaFile=$inside/ca.pem
CFG
  chmod 644 "$dir$inside/bin/qv_downloader.cfg"
  if ! mountpoint -q "$dir/proc"; then
    mount -t proc proc "$dir/proc"
    mounted+=("$dir/proc")
  fi
  local status=0
  # display_env: "DISPLAY=:N" for the window run, else nothing.
  chroot "$dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=$inside/home LANG=C.UTF-8 \
    XDG_CACHE_HOME=$inside/cache XDG_STATE_HOME=$inside/state XDG_RUNTIME_DIR=$inside/tmp TMPDIR=$inside/tmp \
    ${cert_env-SSL_CERT_FILE=$inside/tls-ca.pem} ${display_env:-} "$inside/bin/online-installer" "$@" --yes \
    --dir "$inside/Programs" \
    </dev/null >"$work/$label.out" 2>"$work/$label.err" || status=$?
  local product="$dir$inside/Programs/Corvalight/Arbelo Picture Reader/ArbeloPictureReader"
  if [[ $status -ne 0 || ! -x "$product" || ! -s "$(dirname "$product")/launches.log" ]]; then
    cat "$work/$label.out" "$work/$label.err" >&2
    die "$label: exit $status; product installed: $([[ -x "$product" ]] && echo yes || echo no); started: $([[ -s "$(dirname "$product")/launches.log" ]] && echo yes || echo no)"
  fi
  local events
  events=$(curl -fsS "$tls_base/_sim/requests" --cacert "$tls/ca.pem" |
    { grep -o '"path" *: *"[^"]*collect[^"]*"' || true; } | wc -l)
  curl -fsS -X DELETE "$tls_base/_sim/requests" --cacert "$tls/ca.pem" >/dev/null
  if [[ -n "${cert_env-x}" ]]; then
    ((events > 0)) || die "$label: no usage event arrived over TLS (SSL_CERT_FILE's CA)"
    say "$label: exit 0, product installed and started; $events usage-event requests over TLS"
  else
    ((events == 0)) || die "$label: usage events arrived over TLS although no CA store trusts the collector"
    say "$label: exit 0, product installed and started; no usage event over TLS, as no CA store trusts it"
  fi
}

# The window's absence, told: exactly one line on standard error naming GTK.
expect_no_window_line() {
  local label=$1
  local lines
  lines=$(grep -c '^No window: .*libgtk-3\.so\.0.*; going on in the console\.$' "$work/$label.err" || true)
  [[ "$lines" == 1 ]] || { cat "$work/$label.err" >&2; die "$label: no single line telling the window is missing"; }
  say "$label: $(grep '^No window' "$work/$label.err")"
}

run_in gtk "with GTK, --console" --console
# The module loads (its libraries and the program's symbols resolve); with no
# display the console follows without a word about the window.
run_in gtk "with GTK, no display" 
grep -q '^No window' "$work/with GTK, no display.err" && die "with GTK: the window module did not load: $(cat "$work/with GTK, no display.err")"
run_in nogtk "without GTK, --console" --console
grep -q '^No window' "$work/without GTK, --console.err" && die "--console must not mention the window"
run_in nogtk "without GTK, no --console"
expect_no_window_line "without GTK, no --console"

# Without OpenSSL on the machine: the linked-in one makes the TLS of the
# usage events; without a CA store at all, one line says so, naming the
# places tried, and the install (over HTTP) goes on.
run_in nossl "without OpenSSL, --console" --console
cert_env="" run_in nossl "without OpenSSL or a CA store, --console" --console
no_store=$(grep -c '^No trusted CA store found (tried SSL_CERT_FILE, SSL_CERT_DIR, .*/var/lib/ca-certificates/ca-bundle\.pem.*); HTTPS servers cannot be verified\.$' \
  "$work/without OpenSSL or a CA store, --console.err" || true)
[[ "$no_store" == 1 ]] || { cat "$work/without OpenSSL or a CA store, --console.err" >&2; die "no single line telling no CA store was found"; }
say "without a CA store: $(grep '^No trusted CA store' "$work/without OpenSSL or a CA store, --console.err" | cut -c1-120)..."
grep -q '^No trusted CA store' "$work/without OpenSSL, --console.err" && die "a CA store was named, yet none was found"

# Debian 13.
run_in trixie "Debian 13, --console" --console
run_in trixie "Debian 13, no --console"
expect_no_window_line "Debian 13, no --console"

# The window itself, from the module, on an X server of the host (the
# chroot shares its abstract socket; -ac, since the chroot cannot read the
# host's authority file): passive mode installs and the product's start
# closes it. A window run prints no view on standard output (the console
# would; the started product may say hello there) and no "No window" line.
if command -v Xvfb >/dev/null; then
  xvfb_pid=""
  for n in $(seq 90 120); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    Xvfb ":$n" -ac -nolisten tcp -screen 0 1280x800x24 >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$n ]] && break; sleep 0.1; done
    [[ -e /tmp/.X11-unix/X$n ]] && break
    kill "$xvfb_pid" 2>/dev/null || true; xvfb_pid=""
  done
  [[ -n "$xvfb_pid" ]] || die "no Xvfb display could be started"
  display_env="DISPLAY=:$n NO_AT_BRIDGE=1" run_in gtk "with GTK, a display"
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  if grep -q '^== ' "$work/with GTK, a display.out" || grep -q '^No window' "$work/with GTK, a display.err"; then
    die "with GTK, a display: no window opened: $(cat "$work/with GTK, a display.err")"
  fi
  say "with GTK, a display: the window opened"
else
  say "no Xvfb here: the window itself was not tried"
fi

say "dist/online-installer: $(stat -c %s "$bin") bytes"
say "NEEDED: $(readelf -d "$bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')"
say "newest glibc symbol: $(objdump -T "$bin" | grep -oE 'GLIBC_[0-9.]+' | sort -uV | tail -n1)"
say "all checks passed"
rm -rf "$work"
