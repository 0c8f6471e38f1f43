#!/bin/sh
# with-xvfb.sh COMMAND...: runs COMMAND on a virtual X display of its own.
# Xvfb picks a free display number itself (-displayfd), so runs that start
# at once, in this suite or in another, never race for the same one as
# `xvfb-run -a` does. XVFB_SCREEN sets the screen (default 1920x1080x24).
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/with-xvfb.XXXXXX") || exit 1
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1920x1080x24}" -nolisten tcp -noreset 3>"$dir/display" \
  >"$dir/xvfb.log" 2>&1 &
xvfb=$!
# Blocks until Xvfb names its display, or ends when Xvfb dies first.
read -r number <"$dir/display" || number=
if [ -z "$number" ]; then
  echo "with-xvfb: Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  rm -rf "$dir"
  exit 1
fi
DISPLAY=":$number" "$@"
status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
rm -rf "$dir"
exit "$status"
