#!/usr/bin/env bash
# The one result format of scripts/test (scripts/lib/junit.py): ctest's
# own JUnit, from a ctest run of cases made here, read with each case's
# outcome and reason; a GoogleTest program's XML and a guest's lines taken
# in; a runner that wrote nothing, or ended badly, counted as failed; and
# the totals as scripts/test prints them.
#   results_test.sh
set -u
. "$(dirname "$0")/../scripts/lib/prelude.sh"
junit=(python3 "$support/junit.py")
failures=0
expect() {  # expect <what> <expected> <seen>
    if [ "$2" = "$3" ]; then
        echo "ok: $1"
    else
        echo "FAIL: $1:"
        diff <(echo "$2") <(echo "$3") | sed -n 's/^< /  expected: /p; s/^> /  seen:     /p'
        failures=$((failures + 1))
    fi
}

# ctest reads the cases of a build folder from its CTestTestfile.cmake.
mkdir "$work/ctest"
cat >"$work/ctest/CTestTestfile.cmake" <<'CASES'
add_test(passes sh -c "echo fine")
add_test(fails sh -c "echo 'FAIL: it broke'; exit 1")
add_test(skips_itself sh -c "echo starting; echo 'skipped: needs root: the port goes to uucp'; exit 77")
set_tests_properties(skips_itself PROPERTIES SKIP_RETURN_CODE 77)
add_test(gtest_skip sh -c "printf '[ RUN      ] A.B\\nx.cpp:3: Skipped\\nhanging up a port takes root\\n[  SKIPPED ] A.B (0 ms)\\n'")
set_tests_properties(gtest_skip PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(no_reason sh -c "exit 77")
set_tests_properties(no_reason PROPERTIES SKIP_RETURN_CODE 77)
add_test(cannot_start /nonexistent/program)
add_test(too_slow sleep 10)
set_tests_properties(too_slow PROPERTIES TIMEOUT 1)
CASES
ctest --test-dir "$work/ctest" -j 4 --output-junit "$work/01-unit.xml" >"$work/ctest.log" 2>&1

# A GoogleTest program's XML, as it writes one, with a case of each kind.
cat >"$work/gtest.xml" <<'GTEST'
<?xml version="1.0" encoding="UTF-8"?>
<testsuites tests="4" failures="1" disabled="1" errors="0" time="0" name="AllTests">
  <testsuite name="SharedSerial" tests="4" failures="1" disabled="1" skipped="1" errors="0" time="0">
    <testcase name="Opens" status="run" result="completed" time="0" classname="SharedSerial" />
    <testcase name="HangsUp" status="run" result="skipped" time="0" classname="SharedSerial">
      <skipped message="serial_shared_test.cpp:40&#x0A;hanging up a port takes the machine's root"><![CDATA[serial_shared_test.cpp:40
hanging up a port takes the machine's root]]></skipped>
    </testcase>
    <testcase name="Reads/2" value_param="2" status="run" result="completed" time="0" classname="Payloads/Bytes">
      <failure message="serial_io_test.cpp:9&#x0A;Expected equality" type=""><![CDATA[serial_io_test.cpp:9
Expected equality]]></failure>
    </testcase>
    <testcase name="DISABLED_Later" status="notrun" result="suppressed" time="0" classname="SharedSerial" />
  </testsuite>
</testsuites>
GTEST
wine=$work/02-wine.xml
"${junit[@]}" gtest "$wine" "serial module" "$work/gtest.xml" 1
"${junit[@]}" gtest "$wine" "window" "$work/no-such.xml" 134
"${junit[@]}" case "$wine" "executable" passed
# A runner that ended badly where a case failed says no more.
"${junit[@]}" settle "$wine" "the runner" 1

printf '%s\n' "guest: 6.1.0, 2 processors" "ok: uart: listed" "FAIL: usb: not listed" \
    "skipped: usb: modem lines: no loopback" "host: 60 s in all" | "${junit[@]}" lines "$work/03-vm.xml"
"${junit[@]}" settle "$work/04-asan.xml" "the runner" 0
"${junit[@]}" case "$work/05-left-behind.xml" "the run left" failed "$(printf '/tmp/tessal-x\n/run/lock/LCK..ttyUSB0')"
"${junit[@]}" case "$work/06-fuzz.xml" receive_fuzz passed
"${junit[@]}" settle "$work/06-fuzz.xml" "the runner" 2
# A second file of a name counts in the first one's line.
"${junit[@]}" case "$work/07-unit.xml" "one more" skipped "in a second file"
# Many cases of a pass skipped for one reason are said once; a few are not.
for case in A.One A.Two A.Three B.Four; do
    "${junit[@]}" case "$work/08-arm64.xml" "$case" skipped "emulation lacks an ioctl"
done
"${junit[@]}" case "$work/08-arm64.xml" C.Five passed
for case in D.Six D.Seven D.Eight; do
    "${junit[@]}" case "$work/08-arm64.xml" "$case" skipped "needs root"
done
# The wall time of a line, the sum of its files' where there are more;
# ctest's own time of its run is not one.
"${junit[@]}" wall "$work/01-unit.xml" 90
"${junit[@]}" wall "$work/07-unit.xml" 5
"${junit[@]}" wall "$work/03-vm.xml" 612
# Kept when cases are added after it.
"${junit[@]}" wall "$work/08-arm64.xml" 0
"${junit[@]}" case "$work/08-arm64.xml" E.Nine passed

status=0
seen=$("${junit[@]}" totals "$work"/0*.xml) || status=$?
expect "the totals, pass by pass, the skipped and failed cases with their reasons, the sums" \
"unit: 1 passed, 3 failed, 4 skipped (95 s)
wine: 2 passed, 2 failed, 1 skipped
vm: 1 passed, 1 failed, 1 skipped (612 s)
asan: 0 passed, 1 failed, 0 skipped
left-behind: 0 passed, 1 failed, 0 skipped
fuzz: 1 passed, 1 failed, 0 skipped
arm64: 2 passed, 0 failed, 7 skipped (0 s)
skipped:
  unit: skips_itself: needs root: the port goes to uucp
  unit: gtest_skip: hanging up a port takes root
  unit: no_reason: no reason given
  wine: serial module: SharedSerial.HangsUp: hanging up a port takes the machine's root
  vm: usb: modem lines: no loopback
  unit: one more: in a second file
  arm64: 4 cases (A.One, A.Two and 2 more): emulation lacks an ioctl
  arm64: D.Six: needs root
  arm64: D.Seven: needs root
  arm64: D.Eight: needs root
failed:
  unit: fails
  unit: cannot_start: Unable to find executable
  unit: too_slow
  wine: serial module: Payloads/Bytes.Reads/2
  wine: window: ended with status 134 before any result
  vm: usb: not listed
  asan: the runner: ended with status 0 and no result
  left-behind: the run left: /tmp/tessal-x
  left-behind: the run left: /run/lock/LCK..ttyUSB0
  fuzz: the runner: ended with status 2
7 passed, 9 failed, 13 skipped" "$seen"
expect "a run with a failed case exits 1" 1 "$status"
status=0
"${junit[@]}" case "$work/clean.xml" release passed
"${junit[@]}" totals "$work/clean.xml" >/dev/null || status=$?
expect "a run with none exits 0" 0 "$status"
status=0
"${junit[@]}" wall "$work/clean.xml" soon 2>/dev/null || status=$?
expect "a wall time that is not a number of seconds is refused" 1 "$status"
: >"$work/empty.xml"
echo '<testsuite><testcase name="a">' >"$work/cut.xml"
expect "a file cut short, or empty, is a failure, not a crash" \
    "empty: its results: empty.xml holds no case
cut: its results: cut.xml is unreadable: no element found: line 2, column 0" \
    "$("${junit[@]}" totals "$work/empty.xml" "$work/cut.xml" | sed -n 's/^  //p')"
[ $failures -eq 0 ]
