# Sourced by what runs a program where no device of the machine can reach
# it (the tests' runners, scripts/screenshot): such a program looks for
# serial devices itself, and the machine's first UART is often its console.
#
#   run_isolated "$0" "$@"     at the top of the script: runs it again in a
#                              private mount namespace (as root, or as a
#                              user mapped to root in a user namespace);
#                              returns at once in that second run
#   private_dev <folder> [node ...]
#                              puts a fresh /dev in place, built under
#                              <folder>/dev: null, zero, full, random,
#                              urandom, shared memory and fd, then the nodes
#                              named, each the machine's own where it has
#                              one, but `pts`: a private instance of
#                              pseudo-terminals, with its ptmx
#   leave_private_dev <folder> undoes private_dev

run_isolated() {
    [ "${TESSAL_ISOLATED:-}" = 1 ] && return 0
    local isolate
    if [ "$(id -u)" -eq 0 ]; then
        isolate=(unshare --mount --propagation private)
    else
        isolate=(unshare --map-root-user --mount --propagation private)
    fi
    exec env TESSAL_ISOLATED=1 "${isolate[@]}" "$@"
}

private_dev() {
    local dev=$1/dev node
    shift
    mkdir "$dev"
    mount -t tmpfs -o mode=755 tessal-dev "$dev"
    for node in null zero full random urandom "$@"; do
        if [ "$node" = pts ]; then
            mkdir "$dev/pts"
            mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 tessal-pts "$dev/pts"
            ln -s pts/ptmx "$dev/ptmx"
            continue
        fi
        [ -e "/dev/$node" ] || continue
        touch "$dev/$node"
        mount --bind "/dev/$node" "$dev/$node"
    done
    mkdir "$dev/shm"
    mount -t tmpfs tessal-shm "$dev/shm"
    ln -s /proc/self/fd "$dev/fd"
    mount --rbind "$dev" /dev
}

leave_private_dev() {
    umount -R /dev 2>/dev/null || true
    umount -R "$1/dev" 2>/dev/null || true
}
