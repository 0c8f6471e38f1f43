#!/usr/bin/env bash
# Formats our C++ with the root .clang-format (clang-format 14, as CI has it).
#   scripts/format.sh          rewrites the files that are not formatted
#   scripts/format.sh --check  changes nothing; lists the files that are not
#                              formatted and fails when there is one
#   scripts/format.sh --list   prints the files it formats
# Only C++ sources and headers (*.cpp, *.cc, *.h, *.hpp) under src, tests,
# tools, bench and fuzz: assembly and configured templates (*.S.in, *.cpp.in),
# golden files and fuzz seeds (tests/data, fuzz/corpus) are left as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-format}"
clang_format="${CLANG_FORMAT:-clang-format}"
jobs="${FORMAT_JOBS:-$(nproc)}"

files() {  # NUL-separated; tracked and new files, not ignored ones (build folders)
  git ls-files -z --cached --others --exclude-standard -- \
      'src/*' 'tests/*' 'tools/*' 'bench/*' 'fuzz/*' |
    grep -zE '\.(cpp|cc|h|hpp)$' |
    grep -zvE '^(tests/data|fuzz/corpus)/' |
    while IFS= read -r -d '' f; do [[ -f $f ]] && printf '%s\0' "$f"; done
}

if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "format: the file list comes from git; run it in a git checkout" >&2
  exit 2
fi
if [[ $mode == --list ]]; then
  files | tr '\0' '\n'
  exit 0
fi
if ! command -v "$clang_format" >/dev/null; then
  echo "format: $clang_format not found (bash scripts/setup.sh installs it)" >&2
  exit 2
fi
# Other versions break lines differently, so their verdict is not CI's.
version=$("$clang_format" --version | grep -oE '[0-9]+\.[0-9]+\.[0-9]+' | head -1)
[[ ${version%%.*} == 14 ]] || echo "format: $clang_format is $version, CI uses 14; results may differ" >&2

case "$mode" in
  format)
    files | xargs -0 -r -n 20 -P "$jobs" "$clang_format" -i
    ;;
  --check)
    mapfile -t unformatted < <(files | xargs -0 -r -n 1 -P "$jobs" sh -c \
      '"$0" --dry-run --Werror "$1" >/dev/null 2>&1 || echo "$1"' "$clang_format" | sort)
    if ((${#unformatted[@]})); then
      echo "format: ${#unformatted[@]} files are not formatted (bash scripts/format.sh formats them):"
      printf '  %s\n' "${unformatted[@]}"
      exit 1
    fi
    echo "format: $(files | tr -cd '\0' | wc -c) files formatted"
    ;;
  *)
    echo "usage: scripts/format.sh [--check | --list]" >&2
    exit 2
    ;;
esac
