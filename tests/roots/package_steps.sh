# shellcheck shell=bash
# Sourced inside a clean root by the test that installs the release's
# Raspberry Pi packages there as a user does (../pi_install_test.sh), with
# its logs in /tmp:
#   apt                        apt-get as those tests run it, without asking
#   install_package <package.deb>
#       `apt-get install ./<package>`; says what it installed, with its
#       architecture and how many packages came with it; exits the test
#       when it fails or tessal is not installed after all
#   purge_package
#       `apt-get purge --autoremove tessal`; exits the test when it fails
apt=(apt-get -y -q -o Dpkg::Use-Pty=0)

install_package() {
    "${apt[@]}" install "$1" >/tmp/install.log 2>&1 ||
        { tail -n 30 /tmp/install.log; echo "FAIL: apt-get install $(basename "$1")"; exit 1; }
    dpkg-query -W -f '${Status}\n' tessal | grep -qx 'install ok installed' ||
        { echo "FAIL: tessal is not installed"; exit 1; }
    echo "ok: apt-get install ./$(basename "$1") installed tessal $(dpkg-query -W -f '${Version}' tessal)" \
        "($(dpkg-query -W -f '${Architecture}' tessal)) and $(grep -c '^Setting up ' /tmp/install.log) packages in all"
}

purge_package() {
    "${apt[@]}" purge --autoremove tessal >/tmp/purge.log 2>&1 ||
        { tail -n 30 /tmp/purge.log; echo "FAIL: apt-get purge --autoremove tessal"; exit 1; }
}
