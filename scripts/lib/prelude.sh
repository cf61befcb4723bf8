# Sourced first by every shell test and runner: what each needs before its
# own work. (A runner that runs itself again in a namespace of its own does
# that before, with scripts/lib/isolation.sh.)
#
#   support          this folder, where the rest of the kit lies:
#                    `. "$support/keyboard.sh"`
#   test_port        the test's own port as a runner's namespace shows it
#   port_lock        the lock file that a program takes for it there
#   lock_owner       the process that the lock file names, or nothing
#   work             a folder of the script's own, made now; at the exit it
#                    goes with all that is in it, never across a mount
#   at_exit <command>
#                    runs the command (a string, as trap takes it) at the
#                    script's exit, before `work` goes; the last given
#                    runs first
#   own_home [folder]
#                    makes <folder> ($work/home unless given) the home, with
#                    its XDG folders and a temporary folder inside, and
#                    exports HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
#                    XDG_CACHE_HOME, XDG_STATE_HOME and TMPDIR, and unless
#                    one is given FONTCONFIG_FILE (the machine's fonts, with
#                    the caches that a program of another word size writes
#                    in the home's, not in the machine's): whatever Wine, a
#                    desktop program or an installer writes for the user
#                    lands there, never in the real home (the test
#                    programs' own mains do the same, OwnHome)
#   patience         how long, in seconds, a test waits for what must come
#   wait_until <seconds> <command> [argument ...]
#                    (scripts/lib/waiting.sh) every wait of the tests
#   wait_for_value <want> <seconds> <command> [argument ...]
#                    runs the command until it prints <want>; leaves what it
#                    printed last in `got`, and returns 1 when it never did
#   gone <pid>       succeeds once the process has ended
#   has_lines <file> <n>
#                    succeeds once the file has <n> lines or more
#   to_hex           standard input as one line of hex, so that any byte
#                    survives a comparison
support=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$support/waiting.sh"

# Inside a runner's namespace (tests/e2e/run_on_test_port.sh) the test's
# pseudo-terminal stands where a USB adapter would, and it is COM1.
test_port=/dev/ttyUSB0
port_lock=/run/lock/LCK..${test_port#/dev/}
lock_owner() {
    head -n 1 "$port_lock" 2>/dev/null | tr -d ' '
}

# What must come may take long on a machine with every core busy, and
# costs nothing when it comes at once.
patience=20

exit_commands=()
at_exit() {
    exit_commands=("$1" "${exit_commands[@]}")
}
leave_script() {
    local command
    for command in "${exit_commands[@]}"; do
        eval "$command" || true
    done
    rm -rf --one-file-system "$work"
}
work=$(mktemp -d)
trap leave_script EXIT

own_home() {
    export HOME=${1:-$work/home}
    export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
    export XDG_CACHE_HOME=$HOME/.cache XDG_STATE_HOME=$HOME/.local/state TMPDIR=$HOME/tmp
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$TMPDIR"
    [ -z "${FONTCONFIG_FILE:-}" ] || [ "$FONTCONFIG_FILE" = "${own_fonts:-}" ] || return 0
    # fontconfig writes a cache it lacks into the first cache folder it may
    # write to, and reads valid ones from all.
    own_fonts=$HOME/fonts.conf
    export FONTCONFIG_FILE=$own_fonts
    printf '%s\n' '<?xml version="1.0"?>' '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">' \
        "<fontconfig><cachedir>$XDG_CACHE_HOME/fontconfig</cachedir>" \
        '<include ignore_missing="yes">/etc/fonts/fonts.conf</include></fontconfig>' >"$FONTCONFIG_FILE"
}

gone() {
    ! kill -0 "$1" 2>/dev/null
}

has_lines() {
    [ "$(wc -l <"$1")" -ge "$2" ]
}

to_hex() {
    od -An -v -tx1 | tr -d ' \n'
}

prints() {
    local want=$1
    shift
    got=$("$@") && [ "$got" = "$want" ]
}
wait_for_value() {
    local want=$1 limit=$2
    shift 2
    got=""
    wait_until "$limit" prints "$want" "$@"
}

# clone_commit <source> <folder>: a clean clone of the source's commit, as a
# package is made from; says so when the source has changes it leaves out.
clone_commit() {
    local commit
    commit=$(git -C "$1" rev-parse HEAD)
    git clone -q --no-local "$1" "$2"
    git -C "$2" checkout -q --detach "$commit"
    [ -z "$(git -C "$1" status --porcelain)" ] ||
        echo "note: the package is the commit's, without the changes not committed"
}

# kept_picture <got.ppm> <picture.png> <--make or nothing> <how it is made>:
# with --make, keeps what the program drew as the picture and ends the
# script; else fails unless the kept picture is there and the same, within
# the tolerance of picture_compare.py.
kept_picture() {
    local got=$1 picture=$2 make=$3 how=$4
    if [ "$make" = --make ]; then
        pnmtopng -compression 9 "$got" >"$picture"
        echo "made $picture"
        exit 0
    fi
    [ -e "$picture" ] || { echo "FAIL: no $picture; $how makes it"; exit 1; }
    pngtopnm "$picture" >"$work/kept.ppm"
    if ! python3 "$support/picture_compare.py" "$work/kept.ppm" "$got"; then
        echo "FAIL: $picture is not what the program draws; with the change"
        echo "      intended, make it again ($how)"
        exit 1
    fi
}
