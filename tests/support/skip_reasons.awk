# Why each case was skipped, one "<case>: <reason>" line each, from
# GoogleTest's output (a case's "...: Skipped" line, then its message) or
# from a script's own "skipped: <reason>" line.
#   awk -f skip_reasons.awk <GoogleTest output>
#   awk -v ctest=1 -f skip_reasons.awk Testing/Temporary/LastTest.log
# With ctest set, every test of the log that gave a reason is named, as ctest
# names it; which of them ctest counted as skipped, its summary says.
# (Windows programs end their lines with a carriage return.)
{ sub(/\r$/, "") }
function emit(name) {
    if (name != "" && reason != "") print name ": " reason
    reason = ""
}
ctest && /^[0-9]+\/[0-9]+ Test: / { test = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", test); reason = ""; next }
ctest && /^<end of output>$/ { emit(test); test = ""; next }
message { message = 0; if ($0 !~ /^\[  SKIPPED \]/ && $0 != "") { reason = $0; next } }
/: Skipped$/ { message = 1; reason = "no reason given"; next }
/^skipped: / { reason = substr($0, 10); next }
!ctest && /^\[  SKIPPED \] [^ ]+ \([0-9]+ ms\)$/ { emit($4); next }
