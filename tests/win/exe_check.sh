#!/usr/bin/env bash
# Checks that a Windows executable is what ships: 32-bit x86, the GUI
# subsystem, and runnable alone, importing only DLLs that every Windows has.
#   exe_check.sh <program.exe>
set -euo pipefail
exe=$1
headers=$(i686-w64-mingw32-objdump -p "$exe")
grep -q '^Magic[[:space:]]*010b' <<<"$headers" || { echo "FAIL: $exe is no 32-bit (PE32) program"; exit 1; }
grep -q '^Subsystem[[:space:]]*00000002' <<<"$headers" ||
    { echo "FAIL: $exe is no GUI-subsystem program"; exit 1; }
system_dlls=(advapi32.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll
    oleacc.dll oleaut32.dll rpcrt4.dll shell32.dll shlwapi.dll user32.dll uxtheme.dll version.dll
    winmm.dll winspool.drv ws2_32.dll)
status=0
while read -r dll; do
    lower=$(tr '[:upper:]' '[:lower:]' <<<"$dll")
    [[ " ${system_dlls[*]} " == *" $lower "* ]] ||
        { echo "FAIL: $exe needs $dll, which Windows does not have"; status=1; }
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
[ $status -eq 0 ] && echo "ok: $(basename "$exe") is a 32-bit GUI program importing only system DLLs"
exit $status
