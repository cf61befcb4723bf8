#!/usr/bin/env bash
# Every Windows test, in one Wine session of run_wine_tests.sh:
#   run_wine_tests.sh <pty_peer> windows_tests.sh <Windows build folder>
# Each case goes as JUnit (scripts/lib/junit.py) into the file that
# TESSAL_JUNIT names, or <build>/windows_tests.xml: each case of the test
# programs, named "<program>: Suite.Case", and each other test as one case
# (skipped when it exits with 77, after a "skipped: <reason>" line). Ends
# with the totals of them all, and exits non-zero when any failed.
set -u
. "$(dirname "$0")/../../scripts/lib/prelude.sh"
build=$1
here=$(dirname "$0")
results=${TESSAL_JUNIT:-$build/windows_tests.xml}
rm -f "$results"
junit=(python3 "$support/junit.py")

run() {
    local name=$1 status
    shift
    echo "== windows: $name"
    "$@" 2>&1 | tee "$work/said"
    status=${PIPESTATUS[0]}
    case $status in
    0) "${junit[@]}" case "$results" "$name" passed ;;
    77) "${junit[@]}" case "$results" "$name" skipped "$(sed -n 's/^skipped: //p' "$work/said" | tail -n 1)" ;;
    *) "${junit[@]}" case "$results" "$name" failed ;;
    esac
}
# A test program: each of its cases counts, from the XML it writes itself,
# which it reaches through Wine's drive Z:, the Unix root.
run_cases() {
    local name=$1 status
    shift
    echo "== windows: $name"
    rm -f "$work/cases.xml"
    "$@" --gtest_color=no "--gtest_output=xml:Z:$(tr / '\\' <<<"$work/cases.xml")"
    status=$?
    "${junit[@]}" gtest "$results" "$name" "$work/cases.xml" "$status"
}

run_cases "serial module" wine "$build/tests/win/serial_win_tests.exe"
run_cases "window" wine "$build/tests/win/gui_win_tests.exe"
run "executable" "$here/exe_check.sh" "$build/app/tessal.exe"
run "program" "$here/smoke_test_win.sh" "$build/app/tessal.exe"
run "screen reader" "$here/accessible_win.sh" "$build/app/tessal.exe" "$build/tests/win/read_names.exe"
run "program on a port" "$here/walk_win.sh" "$build/app/tessal.exe" "$build/tests/win/read_field.exe"
setup=$(ls "$build"/Tessal-*-setup.exe)
run "installer" "$here/install_test_win.sh" "$setup"
run "portable zip" "$here/zip_test_win.sh" "$build"
run "reproducible" "$here/../reproducible.sh" windows "$build"
"${junit[@]}" totals "$results"
