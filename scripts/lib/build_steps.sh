# shellcheck shell=bash
# Sourced: the steps that build the program, shared by scripts/test and
# scripts/release.
#
#   project_version [<CMakeLists.txt>]
#                   the version that the project's CMakeLists.txt declares
#   configure <build> [cmake option ...]
#                   configures the source tree here (.) into <build>, with
#                   warnings as errors and, where ccache is installed, every
#                   compiler behind it; quiet, but showing all that cmake
#                   said when it fails
#   within <command> [argument ...]
#                   runs a command where the builds go: here, or where the
#                   array `where` says (a command that runs its arguments
#                   in a clean root, say); configure runs cmake through it
#   not_built <reason>
#                   says why a step failed, on standard error and, when
#                   `reasons` names a folder, into a file there that
#                   scripts/test counts the failure from
#   build <log> <command> [argument ...]
#                   a build step whose output goes to <log>, showing on one
#                   line how far it got; the log's end when it fails
#   package <name>  an installed package's version
#   compiler <build>
#                   the compiler that a configured build uses, as
#                   "<name> <version> (<Debian package> <its version>)"

# The compiler cache: the project's own cache folder, chosen once, by the
# first script that sources this, so that a build that a test starts with
# a home of its own still uses it.
export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tessal/ccache}

where=()
within() { "${where[@]}" "$@"; }

not_built() {
    echo "$1" >&2
    [ -z "${reasons:-}" ] || echo "$1" >>"$reasons/not-built.$BASHPID"
}

project_version() {
    sed -n 's/^project(tessal VERSION \([0-9.]*\).*/\1/p' "${1:-CMakeLists.txt}"
}

configure() {
    local build=$1 log launcher=()
    shift
    # Paths inside the tree are hashed relative to it (base dir) and the
    # build folder is left out (the debug information names it through the
    # prefix maps only), so that a fresh clone of the same commit, at any
    # path, finds what an earlier one compiled.
    if within sh -c 'command -v ccache' >/dev/null 2>&1; then
        local cached="env;CCACHE_DIR=$CCACHE_DIR;CCACHE_BASEDIR=$PWD;CCACHE_NOHASHDIR=1;ccache"
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER="$cached" -DCMAKE_CXX_COMPILER_LAUNCHER="$cached")
        mkdir -p "$CCACHE_DIR"
    fi
    log=$(mktemp)
    if ! within cmake -S . -B "$build" -DTESSAL_WARNINGS_AS_ERRORS=ON "${launcher[@]}" "$@" >"$log" 2>&1; then
        cat "$log"
        rm -f "$log"
        not_built "configure of $build failed"
        return 1
    fi
    rm -f "$log"
}

build() {
    local log=$1 status=0
    shift
    printf '  '
    "$@" 2>&1 | tee "$log" | sed -un 's/^\[ *\([0-9]*\)%\].*/\1/p' |
        awk 'BEGIN { last = -1 } { t = int($1 / 10) * 10; if (t > last) { printf " %d%%", t; last = t; fflush() } }' ||
        status=$?
    echo
    if [ $status -ne 0 ]; then
        tail -n 40 "$log"
        echo "release: failed: $*" >&2
        return 1
    fi
}

# One of the machine's own architecture where other architectures' copies
# are installed beside it (multiarch).
package() {
    dpkg-query -W -f '${Version}' "$1:$(dpkg --print-architecture)" 2>/dev/null ||
        dpkg-query -W -f '${Version}' "$1"
}

compiler() {
    local cxx owner
    cxx=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$1"/CMakeFiles/*/CMakeCXXCompiler.cmake)
    [ -n "$cxx" ] || { echo "release: no compiler found in $1" >&2; return 1; }
    owner=$(dpkg -S "$(readlink -f "$(command -v "$cxx")")" | cut -d: -f1)
    echo "$(basename "$cxx") $("$cxx" -dumpfullversion) ($owner $(package "$owner"))"
}
