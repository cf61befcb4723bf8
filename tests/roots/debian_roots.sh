# shellcheck shell=bash
# Sourced by the tests of Debian's tools (sbuild, autopkgtest, piuparts):
# the roots and subordinate ids that scripts/release builds with too
# (suite_tarball, cross_tarball, run_sbuild, with_subids, need_subids).
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/debian_roots.sh"
