#!/usr/bin/env bash
# The build's time stamp leaves the environment of what configure starts as
# the caller had it: unset stays unset (an empty SOURCE_DATE_EPOCH makes
# newer clang refuse every compile, CMake's own checks among them), and a
# value the caller gave stays that value.
#   reproducible_env_test.sh <source folder>
set -u
. "$(dirname "$0")/../scripts/lib/prelude.sh"
source=$(cd "$1" && pwd)
# A project that takes the build's time stamp as the program's does, then
# says what a process it starts sees.
mkdir "$work/probe"
cat >"$work/probe/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(probe LANGUAGES NONE)
set(PROJECT_SOURCE_DIR "$source")
include("$source/cmake/reproducible.cmake")
execute_process(COMMAND env OUTPUT_VARIABLE environment)
if(environment MATCHES "(^|\n)SOURCE_DATE_EPOCH=([^\n]*)")
    message(STATUS "started with SOURCE_DATE_EPOCH=[\${CMAKE_MATCH_2}]")
else()
    message(STATUS "started without SOURCE_DATE_EPOCH")
endif()
CMAKE
status=0
# <environment> | <what the started process sees>
while IFS='|' read -r given expected; do
    rm -rf "$work/build"
    # shellcheck disable=SC2086
    seen=$(env -u SOURCE_DATE_EPOCH $given cmake -S "$work/probe" -B "$work/build" 2>&1 |
        sed -n 's/^-- started //p')
    if [ "$seen" = "$expected" ]; then
        echo "ok: ${given:-no SOURCE_DATE_EPOCH}: $seen"
    else
        echo "FAIL: ${given:-no SOURCE_DATE_EPOCH}: $seen, not $expected"
        status=1
    fi
done <<'CASES'
|without SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=1700000000|with SOURCE_DATE_EPOCH=[1700000000]
CASES
exit $status
