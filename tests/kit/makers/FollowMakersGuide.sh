#!/usr/bin/env bash
# Runs every ```sh block of the makers' guide, in order, in an empty folder
# holding what the guide starts from: a product folder and an icon. Then
# checks that what the guide promises is there.
set -euo pipefail
guide=$1 kit_dir=$2 product=$3 icon=$4

work=$(mktemp -d "${TMPDIR:-/tmp}/makers-guide.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir lumen
cp "$product" lumen/LumenNotes
cp "$icon" lumen.png

awk '/^```sh$/ {on = 1; next} /^```/ {on = 0} on' "$guide" >steps.sh
[[ -s steps.sh ]] || { echo "no sh blocks in $guide" >&2; exit 1; }
PATH="$kit_dir:$PATH" bash -euo pipefail steps.sh 2>stderr.txt || { cat stderr.txt >&2; exit 1; }
cat stderr.txt >&2

fail() { echo "FAIL: $*" >&2; exit 1; }
for f in keys/ca.pem keys/signer.key LumenNotes_setup.exe lumen-notes-online-setup tree/answers/777/1/1/1033.xml \
         tree/answers/softwarelog.txt; do
  [[ -s $f ]] || fail "$f was not made"
done
answer=$(cat tree/answers/777/1/1/1033.xml)
md5=$(md5sum LumenNotes_setup.exe | cut -d' ' -f1)
[[ $answer == *"$md5"* ]] || fail "the answer does not carry the signed package's MD5"
[[ $answer == *"Lumen Notes"* ]] || fail "the answer does not name the product"
[[ $(tail -c 16 lumen-notes-online-setup) == "OI-BRAND-DATA-1" ]] || fail "the installer carries no brand"
# Faint colours may be told (the guide keeps the sample's); nothing of the sample itself.
if grep -q '^warning: .*sample' stderr.txt; then fail "brand still warns of the sample in the skin"; fi
if grep -q '^warning: .*@2x' stderr.txt; then fail "brand warns of a double-size image"; fi
# The rebrand lines leave nothing of the sample's company or addresses in the skin.
if grep -rli corvalight skin; then fail "the skin still names the sample's company"; fi
grep -q 'name="Company_folder" text="Lumen Works"' skin/configure/configure.xml || fail "no company folder of the maker's"
[[ $(cat tree/answers/softwarelog.txt) == "https://downloads.lumenworks.example" ]] || fail "the service-address file"
echo "the guide ran: $(wc -l <steps.sh) lines of commands"
