# Sourced by the tests that run Wine, a desktop program or an installer:
# whatever those write for the user (menu entries, icons, settings, caches,
# Wine's prefix, temporary files) goes into a home of the test's own, never
# the real one.
#   own_home <folder>   makes <folder> the home, with its XDG folders and a
#                       temporary folder inside, and exports HOME,
#                       XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME,
#                       XDG_STATE_HOME and TMPDIR (wineserver leaves a
#                       folder of its own there)
own_home() {
    export HOME=$1
    export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
    export XDG_CACHE_HOME=$HOME/.cache XDG_STATE_HOME=$HOME/.local/state TMPDIR=$HOME/tmp
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$TMPDIR"
}
