#!/usr/bin/env bash
# The installer against the local services simulator and the sample product:
# builds what is missing, serves the signed sample package, runs the
# installer (the window when a display exists, else the console) and installs
# the product, made by `online-installer-kit package`, into a throw-away
# folder, its desktop entry and icon too. Nothing of the user's own folders is
# touched.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD_DIR:-$root/build}

bash scripts/setup.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target online_installer_branded services-sim sample_package >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/online-installer-demo.XXXXXX")
sim_pid=""
cleanup() {
  if [[ -n "$sim_pid" ]]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT INT TERM

# The simulator prints "LISTENING <port>" once it accepts connections.
mkfifo "$work/sim.out"
"$build/tools/services/services-sim" >"$work/sim.out" 2>"$work/sim.log" &
sim_pid=$!
read -r word port <"$work/sim.out"
[[ "$word" == LISTENING ]] || { echo "demo: the simulator did not start" >&2; exit 1; }
cat "$work/sim.out" >>"$work/sim.log" &
base="http://127.0.0.1:$port"

package_dir="$build/tools/sample-product"
md5=$(tr -d ' \n' <"$package_dir/ArbeloPictureReader_setup.exe.md5")
post() { curl -fsS -X POST -H 'Content-Type: application/json' -d "$2" "$base$1" >/dev/null; }
post /_sim/file "{\"path\":\"/arbelo/ArbeloPictureReader_setup.exe\",\"source\":\"$package_dir/ArbeloPictureReader_setup.exe\"}"
post /_sim/download_info "{\"Software_id\":1207,\"Software_name\":\"Arbelo Picture Reader\",
  \"Software_version\":\"3.2.1\",\"Process_name\":\"ArbeloPictureReader\",\"Md5\":\"$md5\",
  \"Download_url\":\"{base}/arbelo/ArbeloPictureReader_setup.exe\",
  \"Extra_download_url\":\"{base}/arbelo/ArbeloPictureReader_setup.exe\"}"

# A copy of the program with its test settings file beside it, and private
# homes for everything it writes.
mkdir -p "$work/bin" "$work/home" "$work/cache" "$work/state" "$work/run" "$work/tmp" "$work/Programs"
chmod 700 "$work/run" "$work/cache"
cp "$build/src/app/online-installer" "$work/bin/"
geo=$(printf '%s' "$base/geo/json" | base64 -w0)
cat >"$work/bin/qv_downloader.cfg" <<CFG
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
DataCollectorUrl=$base/collector
TestCollectorUrl=$base/collector
Ga4CollectUrl=$base/g/collect
AlertExceptionUrl=$base/api/exception/send
CaFile=$package_dir/pki/ca.pem
SignerCaFile=$package_dir/pki/ca.pem
CFG
chmod 644 "$work/bin/qv_downloader.cfg"

# With a display the window opens; --yes makes it passive (it installs at
# once and answers its own message boxes), since nobody needs to click.
args=(--yes --dir "$work/Programs")
if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then args=(--console "${args[@]}"); fi

echo "demo: simulator on $base, work folder $work"
status=0
# The program hands its environment on to the product's setup program, which
# would write the desktop entry into /usr/local/share for root.
env HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state" \
    XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp" OI_SETUP_DATA_HOME="$work/share" \
    "$work/bin/online-installer" "${args[@]}" || status=$?

product="$work/Programs/Corvalight/Arbelo Picture Reader/ArbeloPictureReader"
echo
echo "demo: installer exit code $status"
echo "demo: installed product: $product"
echo "demo: its start log:     $(dirname "$product")/launches.log"
echo "demo: its desktop entry: $work/share/applications/com.corvalight.ArbeloPictureReader.desktop"
echo "demo: its uninstaller:   $(dirname "$product")/uninstall"
log=$(ls -t "$work"/cache/online-installer/*/*.log /var/cache/online-installer/*/*.log 2>/dev/null | head -1 || true)
echo "demo: installer's log:   $log"
echo "demo: simulator's log:   $work/sim.log"
if [[ $status -ne 0 || ! -x "$product" ]]; then
  echo "demo: the installation did not complete" >&2
  exit 1
fi
