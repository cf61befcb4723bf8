# shellcheck shell=bash
# Sourced: the Raspberry Pi's packages, as scripts/release names them and
# tests/release_test.sh installs them. Raspberry Pi OS is Debian's arm64
# (64-bit) and armhf (32-bit), on Debian 12 and on Debian 13.
#
#   pi_packages <version>   the package files, one a line: one arm64 package
#                           for both releases (Debian 13's arm64 libraries
#                           still provide the names of Debian 12's), and one
#                           armhf package per release (Debian 13 renamed its
#                           armhf libraries for 64-bit time, without the old
#                           names)
#   pi_install_root <deb> <suite>
#                           a clean root of that release (amd64, with the
#                           package's architecture beside it: multiarch, so
#                           that dpkg and the maintainer scripts run as
#                           this machine's own programs) with what the
#                           package needs of its architecture downloaded
#                           into apt's cache but not installed, so that apt
#                           there resolves and installs it with no network
# The root comes from scripts/lib/clean-root and is kept in the cache.

pi_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/lib/debian_roots.sh
. "$pi_lib/debian_roots.sh"

pi_packages() {
    printf '%s\n' "tessal_${1}_arm64.deb" "tessal_${1}+deb12_armhf.deb" "tessal_${1}+deb13_armhf.deb"
}

pi_install_root() {
    local deb=$1 suite=$2 arch depends
    arch=$(dpkg-deb -f "$deb" Architecture)
    # Each dependency by name, alternatives and versions aside, of the
    # package's architecture: apt in the root chooses among them as it does
    # for a user.
    depends=$(dependency_names "$deb" | sed "s/\$/:$arch/" | sort -u | paste -sd' ' -)
    "$pi_lib/clean-root" path --arch "amd64,$arch" --fetch "$depends" "$suite"
}
