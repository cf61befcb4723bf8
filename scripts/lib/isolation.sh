# Sourced by what runs a program where no device of the machine can reach
# it (the tests' runners, scripts/screenshot): such a program looks for
# serial devices itself, and the machine's first UART is often its console.
#
#   run_isolated "$0" "$@"     at the top of the script: runs it again in a
#                              private mount namespace (as root, or as a
#                              user mapped to root in a user namespace);
#                              returns at once in that second run
#   can_isolate                whether it can, here (else a caller skips,
#                              saying $isolation_unavailable)
#   private_dev <folder> [node ...]
#                              puts a fresh /dev in place, built under
#                              <folder>/dev: null, zero, full, random,
#                              urandom, shared memory, fd and the standard
#                              streams' links, then the nodes
#                              named, each the machine's own where it has
#                              one, but `pts`: a private instance of
#                              pseudo-terminals, with its ptmx
#   leave_private_dev <folder> undoes private_dev
#   dev_tree <dev> [node ...]  what private_dev puts in place, built on the
#                              folder <dev> (a clean root's /dev, say):
#                              `pts` mounted with DEV_PTS_OPTIONS too (a
#                              group to own the terminals, where the
#                              namespace maps one)

# can_isolate: whether run_isolated can make its namespace here. Inside a
# root entered by chroot as a plain user (sbuild's unshare mode builds the
# package so) the kernel lets no process make a namespace of its own; what
# needs one then skips (exit 77), with this reason, rather than run unisolated.
isolation_unavailable="no mount namespace of its own can be made here (a root entered by chroot, as sbuild builds in, allows none)"
can_isolate() {
    [ "${TESSAL_ISOLATED:-}" = 1 ] && return 0
    local isolate
    isolating_command
    "${isolate[@]}" true 2>/dev/null
}

# isolating_command: sets `isolate` to the command that makes the private
# mount namespace. Inside a root entered by chroot as its root user (the
# testbed of autopkgtest's unshare back end) the root is no mount point, so
# its mounts cannot be made private again; they already are when no mount
# there is shared with another namespace, and only then is the namespace
# made as it is.
isolating_command() {
    if [ "$(id -u)" -ne 0 ]; then
        isolate=(unshare --map-root-user --mount --propagation private)
    elif unshare --mount --propagation private true 2>/dev/null; then
        isolate=(unshare --mount --propagation private)
    elif ! grep -q ' shared:' /proc/self/mountinfo; then
        isolate=(unshare --mount --propagation unchanged)
    else
        isolate=(false)
    fi
}

run_isolated() {
    [ "${TESSAL_ISOLATED:-}" = 1 ] && return 0
    local isolate
    isolating_command
    exec env TESSAL_ISOLATED=1 "${isolate[@]}" "$@"
}

private_dev() {
    mkdir "$1/dev"
    dev_tree "$1/dev" "${@:2}"
    mount --rbind "$1/dev" /dev
}

dev_tree() {
    local dev=$1 node
    shift
    mount -t tmpfs -o mode=755 tessal-dev "$dev"
    for node in null zero full random urandom "$@"; do
        if [ "$node" = pts ]; then
            mkdir "$dev/pts"
            mount -t devpts -o "newinstance,ptmxmode=0666,mode=0620${DEV_PTS_OPTIONS:+,$DEV_PTS_OPTIONS}" \
                tessal-pts "$dev/pts"
            ln -s pts/ptmx "$dev/ptmx"
            continue
        fi
        [ -e "/dev/$node" ] || continue
        touch "$dev/$node"
        mount --bind "/dev/$node" "$dev/$node"
    done
    mkdir "$dev/shm"
    mount -t tmpfs -o mode=1777 tessal-shm "$dev/shm"
    ln -s /proc/self/fd "$dev/fd"
    ln -s /proc/self/fd/0 "$dev/stdin"
    ln -s /proc/self/fd/1 "$dev/stdout"
    ln -s /proc/self/fd/2 "$dev/stderr"
}

leave_private_dev() {
    umount -R /dev 2>/dev/null || true
    umount -R "$1/dev" 2>/dev/null || true
}
