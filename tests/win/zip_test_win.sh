#!/usr/bin/env bash
# The portable zip as a Windows user meets it: named Tessal-<version>-win32.zip,
# it unpacks into one folder Tessal-<version>/ and nothing beside it, and
# that folder holds the shipped tessal.exe, the licence and the readme.
#   zip_test_win.sh <Windows build folder>
set -euo pipefail
. "$(dirname "$0")/../../scripts/lib/prelude.sh"
build=$1
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
zip=$build/Tessal-$version-win32.zip
folder=Tessal-$version
[ -f "$zip" ] || { echo "FAIL: no $(basename "$zip") in $build"; exit 1; }

# Every entry lies in the one folder (a name with a leading slash or a ..
# would not).
outside=$(python3 -c 'import sys, zipfile
for n in zipfile.ZipFile(sys.argv[1]).namelist():
    if not n.startswith(sys.argv[2] + "/") or ".." in n.split("/"):
        print(n)' "$zip" "$folder")
[ -z "$outside" ] || { echo "FAIL: entries outside $folder/:"; echo "$outside"; exit 1; }

python3 -m zipfile -e "$zip" "$work/unpacked"
top=$(ls -A "$work/unpacked")
[ "$top" = "$folder" ] || { echo "FAIL: the zip unpacks into: $top"; exit 1; }
files=$(cd "$work/unpacked/$folder" && ls -A | tr '\n' ' ')
[ "$files" = "LICENSE.txt README.txt tessal.exe " ] ||
    { echo "FAIL: $folder/ holds: $files"; exit 1; }
cmp -s "$work/unpacked/$folder/tessal.exe" "$build/ship/tessal.exe" ||
    { echo "FAIL: the zip's tessal.exe is not the shipped one"; exit 1; }
echo "ok: $(basename "$zip") unpacks into $folder/ with tessal.exe, LICENSE.txt and README.txt"
