#!/usr/bin/env bash
# Runs a command in a Wine session whose only COM ports are COM4 and COM7,
# pointed at pseudo-terminal pairs whose far ends pty_peer plays (COM4
# echoes, COM7 stays silent). The command finds the session's prefix in
# WINEPREFIX, the far ends' slave paths in TESSAL_COM4 and TESSAL_COM7, and
# the far ends' counts of who holds them open and what they received in
# TESSAL_PEER_STATE, and tells them what to do through TESSAL_PEER_IN and
# TESSAL_PEER_OUT (scripts/lib/far_end.sh).
#   run_wine_tests.sh <pty_peer> <command> [argument ...]
# With DISPLAY set (xvfb-run), Wine's windows go to that display.
#
# Wine probes the machine's serial devices when it starts, and maps every one
# it finds to a COM number. So the whole run happens in a mount namespace of
# its own whose /dev has no serial device at all, only what Wine and the
# pseudo-terminals need: nothing here can reach the machine's own ports
# (the first UART is often the console of the machine).
set -euo pipefail

. "$(dirname "$0")/../../scripts/lib/runner.sh"
peer=$1
shift
# The menu entries, icons and prefix that Wine makes go into a home of the
# run's own.
own_home
# Wine takes what is typed through the locale, and in a C locale drops every
# character beyond ASCII; its code page stays Windows-1252 in this one.
unset LC_ALL LC_CTYPE LANGUAGE
export LANG=C.UTF-8
export WINEPREFIX=$XDG_DATA_HOME/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY
# Debian 13's Wine keeps its server's socket in the user's runtime folder,
# /run/user/<uid>. Where there is none (root, or no login session, as in a
# clean root or on a build machine) it makes a folder in /tmp instead, and
# with TMPDIR set, as in every run of ours, it then crashes creating the
# prefix (wineboot --init: a segmentation fault). So Wine gets a runtime
# folder of this run's own, in this mount namespace, which goes with it.
if [ -d /run/user ]; then
    mount -t tmpfs -o mode=755 tessal-run-user /run/user
    at_exit 'umount -l /run/user'
else
    mount -t tmpfs -o mode=755 tessal-run /run
    at_exit 'umount -l /run'
    mkdir /run/user
fi
mkdir -m 700 "/run/user/$(id -u)"
# The server is persistent (below), and its socket lies in that folder: it
# must be told to end before the folder goes, which the clean-ups at exit
# do in the reverse order of their making. Else it would stay for ever.
at_exit 'wineserver -k 2>/dev/null || true'

start_far_ends "$work" "$peer" echo silent

echo "Creating a Wine prefix in $WINEPREFIX"
wineboot --init >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; exit 1; }
wineserver -w
# COM4 and COM7 are the pairs, and the only ports there are.
printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n"COM4"="%s"\n"COM7"="%s"\n' \
    "${slaves[0]}" "${slaves[1]}" >"$work/ports.reg"
wine regedit /S "$work/ports.reg"
wineserver -w
rm -f "$WINEPREFIX"/dosdevices/com*
ln -s "${slaves[0]}" "$WINEPREFIX/dosdevices/com4"
ln -s "${slaves[1]}" "$WINEPREFIX/dosdevices/com7"

# One session for the check and the tests, so that what is checked is what
# the tests see.
wineserver --persistent
wine cmd /c exit >/dev/null 2>&1 || true
for link in "$WINEPREFIX"/dosdevices/com*; do
    name=$(basename "$link")
    target=$(readlink "$link")
    case "$name=$target" in
    "com4=${slaves[0]}" | "com7=${slaves[1]}") ;;
    *) echo "refusing to run: $name points at $target"; exit 1 ;;
    esac
done

# The far ends' state: peer-state/0 is COM4's, peer-state/1 COM7's.
export TESSAL_COM4=${slaves[0]} TESSAL_COM7=${slaves[1]}
"$@"
