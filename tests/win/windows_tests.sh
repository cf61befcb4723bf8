#!/usr/bin/env bash
# Every Windows test, in one Wine session of run_wine_tests.sh:
#   run_wine_tests.sh <pty_peer> windows_tests.sh <Windows build folder>
# Exits non-zero when any fails, after running all of them; the last line
# says "windows: N passed, N failed, N skipped", counting each case of the
# test programs and each other test as one, after a "windows: failed: <name>"
# line for each test, or case of a test program, that failed, and a
# "windows: skipped: <name>: <reason>" line for each case skipped.
set -u
build=$1
here=$(dirname "$0")
failed=()
skips=()
passed=0
failures=0
run() {
    local name=$1
    shift
    echo "== windows: $name"
    if "$@"; then
        passed=$((passed + 1))
    else
        failed+=("$name")
        failures=$((failures + 1))
    fi
}
# A test program: its cases count, as GoogleTest sums them up.
run_cases() {
    local name=$1 log status
    shift
    echo "== windows: $name"
    log=$(mktemp)
    "$@" --gtest_color=no 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
    local ok bad
    ok=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' "$log" | tail -n 1)
    bad=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\{0,1\},.*/\1/p' "$log" | tail -n 1)
    local before=${#failed[@]} item
    while read -r item; do failed+=("$name: $item"); done < <(
        sed -n 's/^\[  FAILED  \] \([^ ,]*\).* ([0-9]* ms)$/\1/p' "$log")
    while read -r item; do skips+=("$name: $item"); done < <(
        awk -f "$here/../support/skip_reasons.awk" "$log")
    rm -f "$log"
    passed=$((passed + ${ok:-0}))
    failures=$((failures + ${bad:-0}))
    if [ $status -ne 0 ]; then
        [ -n "$bad" ] || failures=$((failures + 1))
        [ ${#failed[@]} -gt "$before" ] || failed+=("$name")
    fi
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
for name in "${failed[@]}"; do echo "windows: failed: $name"; done
for name in "${skips[@]}"; do echo "windows: skipped: $name"; done
echo "windows: $passed passed, $failures failed, ${#skips[@]} skipped"
[ ${#failed[@]} -eq 0 ]
