#!/bin/sh
# Runs a test program on a virtual display of its own with a session bus of
# its own (the accessibility bus starts from it when first asked for).
# Exits 77, which ctest reports as skipped, with a line saying why when
# either cannot be had.
for tool in Xvfb dbus-run-session; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done
errors=$(mktemp) || exit 1
trap 'rm -f "$errors"' EXIT
# A display that Xvfb picks itself, so runs at once never share one.
dbus-run-session -- "$(dirname "$0")/../support/with-xvfb.sh" "$@" 2>"$errors"
code=$?
if grep -q "with-xvfb: Xvfb did not start" "$errors"; then
  echo "SKIPPED: Xvfb could not start"
  exit 77
fi
if grep -q "Failed to start message bus\|dbus-run-session: failed" "$errors"; then
  echo "SKIPPED: no session bus could be started"
  exit 77
fi
# What the program said on stderr, after its own output.
grep -v "Failed to set fd limit" "$errors" >&2
exit $code
