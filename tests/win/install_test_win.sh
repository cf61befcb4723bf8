#!/usr/bin/env bash
# Installs the setup silently into a fresh Wine prefix, starts the installed
# program from where the Start-menu shortcut points (its window must
# appear), uninstalls silently and checks that no file, shortcut or registry
# key of ours is left. Run inside run_wine_tests.sh, on the test's display.
#   install_test_win.sh <Tessal-...-setup.exe>
set -euo pipefail
setup=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/lib/prelude.sh"
at_exit 'wineserver -k 2>/dev/null || true'
# The Start-menu shortcut becomes a desktop menu entry of the user's, which
# must land in the test's own home, beside the fresh prefix.
own_home
export WINEPREFIX=$XDG_DATA_HOME/wineprefix
wineboot --init >/dev/null 2>&1
wineserver -w

wine "$setup" /S
wineserver -w
drive=$WINEPREFIX/drive_c
dir="$drive/Program Files (x86)/Tessal"
[ -d "$dir" ] || dir="$drive/Program Files/Tessal"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessal'
shortcut="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Tessal.lnk"
for file in tessal.exe LICENSE.txt README.txt uninstall.exe; do
    [ -f "$dir/$file" ] || { echo "FAIL: the setup installed no $file"; exit 1; }
done
[ -f "$shortcut" ] || { echo "FAIL: no Start-menu shortcut"; exit 1; }
entry=$(wine reg query "$key" /reg:32 2>/dev/null | tr -d '\r')
for value in DisplayName UninstallString DisplayVersion; do
    grep -q "$value" <<<"$entry" || { echo "FAIL: Add/Remove Programs lacks $value"; exit 1; }
done
echo "ok: installed into ${dir#"$drive/"}, with shortcut and uninstall entry"
# Wine turns the shortcut into a desktop menu entry, in the test's home.
menu_entry=$XDG_DATA_HOME/applications/wine/Programs/Tessal.desktop
[ -f "$menu_entry" ] || { echo "FAIL: no menu entry in the test's own home ($menu_entry)"; exit 1; }
echo "ok: the menu entry is in the test's own home"

# The installed program starts; the smoke test drives it as a user would.
"$here/smoke_test_win.sh" "$dir/tessal.exe"

uninstaller=$(grep -o '"[^"]*uninstall.exe"' <<<"$entry" | head -n 1 | tr -d '"')
wine "$uninstaller" /S
wineserver -w
# (a Wine user's own folder bears the name of whoever runs the test)
left=$(find "$drive" \( -iname 'tessal*' -o -iname 'uninstall.exe' \) \
    ! \( -path "$drive/users/*" ! -path "$drive/users/*/*" \) | grep -iv '/windows/' || true)
[ -z "$left" ] || { echo "FAIL: left behind after uninstalling:"; echo "$left"; exit 1; }
menus=$(cd "$HOME" && find . -path "./${WINEPREFIX#"$HOME/"}" -prune -o -iname '*tessal*' -print | cut -c3-)
[ -z "$menus" ] || echo "[wine] the menu entries of the removed shortcut stay, in the test's home:" $menus
if wine reg query "$key" /reg:32 >/dev/null 2>&1; then
    echo "FAIL: the uninstall entry is still there"
    exit 1
fi
echo "ok: uninstalled, nothing of ours left"
