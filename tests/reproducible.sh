#!/usr/bin/env bash
# Builds the shipped Windows artefacts twice from clean clones of the
# source's commit, the second with everything a rebuild elsewhere meets changed at
# once: the umask (of the clone too), the path, the time zone (and with it
# the time of day), the locale and the clock, and fails unless every
# artefact is byte-identical; when one differs, it names the first member
# that does.
#   reproducible.sh windows <build folder>   tessal.exe (as linked and as
#       shipped), Tessal-<version>-setup.exe, Tessal-<version>-win32.zip
# (The Debian packages are reprotest's, tests/reprotest_test.sh, and the
# release test's, which builds the release twice.)
# The build folder is a configured tree whose source, toolkit and
# toolchain the two builds take.
set -euo pipefail
. "$(dirname "$0")/../scripts/lib/prelude.sh"
kind=$1
[ "$kind" = windows ] || { echo "usage: reproducible.sh windows <build folder>" >&2; exit 2; }
build=$(cd "$2" && pwd)
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
source=$(cache CMAKE_HOME_DIRECTORY)

# A clean clone of the commit, or without git a copy of the source files.
fetch() {
    mkdir -p "$(dirname "$1")"
    if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
        git clone -q --no-local "$source" "$1"
    else
        mkdir "$1"
        tar -C "$source" --exclude=./build -cf - . | tar -C "$1" -xf -
    fi
}

configure_args() {
    echo "-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo"
    echo "-DwxWidgets_CONFIG_EXECUTABLE=$(cache wxWidgets_CONFIG_EXECUTABLE)"
}

# build_once <tree> <umask> <TZ> <LANG>: clones the source into <tree> and
# builds the artefacts in <tree>/build. The locale counts whether or not the
# machine has it: a program that finds it missing falls back to C.
build_once() {
    local tree=$1
    (
        umask "$2"
        # (bash itself warns when the locale is missing)
        { export TZ=$3 LANG=$4; unset LC_ALL LC_CTYPE LC_MESSAGES LC_COLLATE LC_TIME LC_NUMERIC LANGUAGE; } 2>/dev/null
        fetch "$tree"
        cd "$tree"
        # shellcheck disable=SC2046
        cmake -S . -B build -DTESSAL_BUILD_TESTS=OFF $(configure_args) >"$work/configure.log" 2>&1 ||
            { cat "$work/configure.log"; exit 1; }
        cmake --build build -j "${TESSAL_JOBS:-$(nproc)}" >"$work/build.log" 2>&1 ||
            { tail -30 "$work/build.log"; exit 1; }
    )
}

artefacts() {
    (cd "$1/build" && ls app/tessal.exe ship/tessal.exe Tessal-*-setup.exe Tessal-*-win32.zip)
}

# Which member of two differing archives differs first, and how.
explain() {
    local a=$1 b=$2
    if command -v diffoscope >/dev/null; then
        diffoscope --text - "$a" "$b" | head -n 60 || true
        return
    fi
    case $a in
    *.zip)
        diff <(unzip -Zv "$a" 2>&1 | grep -v "^Archive") <(unzip -Zv "$b" 2>&1 | grep -v "^Archive") |
            head -n 20 || true
        ;;
    *) cmp "$a" "$b" | head -n 5 || true ;;
    esac
}

one=$work/a/tessal
two=$work/second-build-in-a-longer-path/tessal
build_once "$one" 022 UTC C
sleep 1 # a second apart, so that any clock time shows
# Fourteen hours ahead of the first: another date and time of day.
build_once "$two" 077 Pacific/Kiritimati de_DE.UTF-8

status=0
count=0
for artefact in $(artefacts "$one"); do
    count=$((count + 1))
    a=$one/build/$artefact
    b=$two/build/$artefact
    if [ ! -e "$b" ] || ! cmp -s "$a" "$b"; then
        echo "FAIL: $artefact differs between the two builds"
        [ -e "$b" ] && explain "$a" "$b"
        status=1
    else
        echo "same: $artefact $(sha256sum <"$a" | cut -c1-64)"
    fi
done
[ $count -gt 0 ] || { echo "FAIL: no artefact built"; exit 1; }
exit $status
