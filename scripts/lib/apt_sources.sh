# shellcheck shell=bash
# Sourced: the Debian archives this machine's apt takes its packages from,
# for the tools that fetch from the same archives with lists of their own
# (scripts/windows-toolkit, scripts/lib/clean-root), so that no address is
# written down twice and a machine's own mirror is used.
#
#   machine_sources   one line per archive and suite of the machine's "deb"
#                     entries, one-line and deb822 alike:
#                     <URI> <suite> <keyring or -> <component> ...
#   release_of_suite <suite>
#                     the release a suite belongs to: bookworm for
#                     bookworm, bookworm-updates and bookworm-security

machine_sources() {
    local file
    {
        for file in /etc/apt/sources.list.d/*.sources; do
            [ -e "$file" ] || continue
            awk '
                function value(line) { sub(/^[^:]*:[ \t]*/, "", line); return line }
                function flush() {
                    if (types ~ /(^| )deb( |$)/)
                        for (u in uri) for (s in suite)
                            printf "%s %s %s %s\n", u, s, signed == "" ? "-" : signed, comps
                    types = comps = signed = ""
                    split("", uri); split("", suite)
                }
                /^[ \t]*$/ { flush(); next }
                /^#/ { next }
                /^Types:/ { types = value($0) }
                /^URIs:/ { n = split(value($0), a, " "); for (i = 1; i <= n; i++) uri[a[i]] = 1 }
                /^Suites:/ { n = split(value($0), a, " "); for (i = 1; i <= n; i++) suite[a[i]] = 1 }
                /^Components:/ { comps = value($0) }
                /^Signed-By:/ { signed = value($0) }
                /^Enabled:[ \t]*no/ { types = "" }
                END { flush() }' "$file"
        done
        for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ -e "$file" ] || continue
            # deb [option=value ...] URI suite component ...
            sed -n 's/^[[:space:]]*deb[[:space:]]\+//p' "$file" | awk '{
                signed = "-"
                if (match($0, /signed-by=[^] ]*/)) signed = substr($0, RSTART + 10, RLENGTH - 10)
                sub(/^\[[^]]*\][ \t]*/, "")
                uri = $1; suite = $2; $1 = $2 = ""; sub(/^ +/, "")
                print uri, suite, signed, $0
            }'
        done
        true
    } | sort -u
}

release_of_suite() {
    echo "${1%%-*}"
}
