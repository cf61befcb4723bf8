#!/usr/bin/env bash
# The end-of-run check of scripts/test (scripts/lib/left_behind.sh), in a
# home, a lock folder and a /tmp of the test's own: for a checkout at each
# place a user may clone into (under ~/.cache, ~/.config, ~/.local/share,
# at the home's top, in /tmp), what a run makes inside the checkout (its
# build folders, a release) is never named, and everything else that the
# check names is named, each once; and a cache folder new to the home is
# named unless it holds the project's own cache.
#   left_behind_test.sh
set -u
. "$(dirname "$0")/../scripts/lib/prelude.sh"
own_home
. "$support/left_behind.sh"
lock_folder=$work/lock
tmp_folder=$work/tmp
mkdir -p "$lock_folder" "$tmp_folder"
failures=0

# What a run makes in its checkout, which the check must not name.
in_checkout=(build/asan/app/tessal build/windows/tests/win/wine-prefix/system.reg
    build/test/Testing/Temporary/LastTest.log dist/1.0.0/tessal_1.0.0_amd64.deb)
# What the run leaves elsewhere, each of which the check must name; the
# paths are taken from the home, or from the run's lock folder, /tmp and
# temporary folder.
left=(home:.local/share/applications/wine-extension-txt.desktop home:.config/tessal
    home:.cache/fontconfig/tessal-1.cache home:.local/share/wineprefix home:settings.ini
    lock:LCK..ttyUSB0 tmp:tessal-picture.png tmp:LCK..ttyS1 run:leftover)
# What the run may leave, which the check must not name: the project's own
# cache, another run's temporary folder, what is neither new at a top nor
# named as the program or Wine.
allowed=(home:.cache/tessal/wx-3.2.2/lib/libwx.a tmp:tessal-run.AbCdEf/x
    home:.cache/fontconfig/other.cache)

where() {
    case $1 in
    home:*) echo "$HOME/${1#home:}" ;;
    lock:*) echo "$lock_folder/${1#lock:}" ;;
    tmp:*) echo "$tmp_folder/${1#tmp:}" ;;
    run:*) echo "$work/run/${1#run:}" ;;
    esac
}
make_file() {
    mkdir -p "$(dirname "$1")"
    : >"$1"
}

for place in home:.cache/src/tessal home:.config/clones/tessal home:.local/share/tessal \
    home:tessal tmp:tessal-clone; do
    rm -rf "$HOME" "$lock_folder" "$tmp_folder" "$work/run" "$work/before"
    own_home
    mkdir -p "$lock_folder" "$tmp_folder" "$work/run" "$work/before" "$HOME/.cache/fontconfig" \
        "$XDG_DATA_HOME/applications"
    checkout=$(where "$place")
    mkdir -p "$checkout"
    : >"$checkout/CMakeLists.txt"
    snapshot "$work/before"
    for path in "${in_checkout[@]}"; do make_file "$checkout/$path"; done
    for path in "${left[@]}" "${allowed[@]}"; do make_file "$(where "$path")"; done
    expected=$(for path in "${left[@]}"; do where "$path"; done | sort)
    found=$(left_behind "$work/before" "$work/run" | sort)
    if [ "$found" != "$expected" ]; then
        echo "FAIL: with the checkout in $checkout:"
        diff <(echo "$expected") <(echo "$found") | sed -n 's/^< /  not named: /p; s/^> /  named: /p'
        failures=$((failures + 1))
    else
        echo "ok: the checkout in ${checkout#"$work/"} is not named; all else left behind is"
    fi
done
# In a home that had no cache folder, one that the run made is named, even
# empty (an emulated program's toolkit makes it), unless it holds the
# project's own cache.
for made in .cache:named .cache/tessal/wx-3.2.2:left; do
    rm -rf "$HOME" "$work/run" "$work/before"
    own_home
    rm -rf "$XDG_CACHE_HOME"
    mkdir -p "$work/run" "$work/before"
    checkout=$tmp_folder/tessal-clone
    snapshot "$work/before"
    mkdir -p "$HOME/${made%:*}"
    expected=
    [ "${made#*:}" = left ] || expected=$HOME/.cache
    found=$(left_behind "$work/before" "$work/run")
    if [ "$found" != "$expected" ]; then
        echo "FAIL: with ~/${made%:*} made in a home without a cache folder, named: ${found:-nothing}"
        failures=$((failures + 1))
    else
        echo "ok: ~/${made%:*} made in a home without a cache folder: ${expected:-nothing} named"
    fi
done
[ $failures -eq 0 ]
