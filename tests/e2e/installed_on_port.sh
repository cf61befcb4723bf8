#!/usr/bin/env bash
# The program as installed, on the test's port: installs the build tree
# into a folder of its own, as the package lays it out, and runs a walk of
# the installed binary in run_on_test_port.sh.
#   installed_on_port.sh <build folder> <pty_peer> <walk> [argument ...]
# runs <walk> <installed tessal> [argument ...].
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$1
peer=$2
walk=$3
shift 3
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/usr" >/dev/null
"$here/run_on_test_port.sh" "$peer" "$walk" "$stage/usr/bin/tessal" "$@"
