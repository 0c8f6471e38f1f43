#!/usr/bin/env bash
# Builds the installer and runs it against the local services simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target online-installer
echo "The installer's window is not built yet: the demo run arrives with it."
