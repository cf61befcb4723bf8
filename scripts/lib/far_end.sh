# Sourced by the tests that drive a whole program (after the prelude): what
# the far end of a port does, through the pty_peer that a runner started.
# The runner exports TESSAL_PEER_IN (the peer's command pipe),
# TESSAL_PEER_OUT (what it answers) and TESSAL_PEER_STATE (its state
# folder).

# far_end <command>: has the peer carry out one command (see pty_peer) and
# returns once it is done; fails when it is not done in time (the peer may
# be counting holders through /proc on a loaded machine).
far_end() {
    local before
    before=$(done_count)
    echo "$*" >"$TESSAL_PEER_IN"
    wait_until "$patience" done_since "$before" || { echo "FAIL: the far end did not $*"; return 1; }
}
done_count() {
    grep -c '^done$' "$TESSAL_PEER_OUT" || true
}
done_since() {
    [ "$(done_count)" -gt "$1" ]
}

# far_end_forget <n>: forgets what pair n has received so far, so that
# far_end_received gives only what comes after (the peer appends to its
# record, so it goes on writing at the new end).
far_end_forget() {
    : >"$TESSAL_PEER_STATE/$1.received"
}

# far_end_received <n>: the bytes pair n has received so far, in hex.
far_end_received() {
    to_hex <"$TESSAL_PEER_STATE/$1.received"
}

# wait_received <n> <hex>: waits for pair n to have received exactly these
# bytes; says what it got instead when it did not.
wait_received() {
    wait_for_value "$2" "$patience" far_end_received "$1" && return 0
    echo "FAIL: the far end received '$got', not '$2'"
    return 1
}
