#!/usr/bin/env bash
# The program as installed, on the test's port: installs the build tree
# into a folder of its own, as the package lays it out, and walks the
# installed binary through a walk (walk_linux.sh, accessible_linux.sh) in
# run_on_test_port.sh.
#   installed_on_port.sh <build folder> <pty_peer> <walk> [argument ...]
# The walk is given the installed binary, then the arguments.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/lib/prelude.sh"
build=$1
peer=$2
walk=$3
shift 3
own_home
cmake --install "$build" --prefix "$work/usr" >/dev/null
"$here/run_on_test_port.sh" "$peer" "$walk" "$work/usr/bin/tessal" "$@"
