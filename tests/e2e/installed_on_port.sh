#!/usr/bin/env bash
# The program as installed, on the test's port: installs the build tree
# into a folder of its own, as the package lays it out, and walks the
# installed binary through walk_linux.sh in run_on_test_port.sh.
#   installed_on_port.sh <build folder> <pty_peer> <LANG value, or "unset">
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$1
peer=$2
lang=$3
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
. "$here/../support/own_home.sh"
own_home "$stage/home"
cmake --install "$build" --prefix "$stage/usr" >/dev/null
"$here/run_on_test_port.sh" "$peer" "$here/walk_linux.sh" "$stage/usr/bin/tessal" "$lang"
