#!/usr/bin/env bash
# Every Windows test, in one Wine session of run_wine_tests.sh:
#   run_wine_tests.sh <pty_peer> windows_tests.sh <Windows build folder>
# Exits non-zero when any fails, after running all of them.
set -u
build=$1
here=$(dirname "$0")
failed=()
run() {
    local name=$1
    shift
    echo "== windows: $name"
    "$@" || failed+=("$name")
}
run "serial module" wine "$build/tests/win/serial_win_tests.exe" --gtest_color=no
run "window" wine "$build/tests/win/gui_win_tests.exe" --gtest_color=no
run "executable" "$here/exe_check.sh" "$build/app/tessal.exe"
run "program" "$here/smoke_test_win.sh" "$build/app/tessal.exe"
setup=$(ls "$build"/Tessal-*-setup.exe)
run "installer" "$here/install_test_win.sh" "$setup"
if [ ${#failed[@]} -gt 0 ]; then
    echo "windows: failed: ${failed[*]}"
    exit 1
fi
echo "windows: all passed"
