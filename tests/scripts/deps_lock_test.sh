#!/usr/bin/env bash
# scripts/deps.sh when another installation holds the package manager's lock,
# against stand-ins for dpkg-query (every package missing), apt-get (reports
# the lock for its first N calls) and sudo, first on the path:
#   released  the lock goes after the first call: deps.sh says it waits, tries
#             again and succeeds, having passed apt-get a lock timeout
#   held      the lock stays: deps.sh gives up after TAMSEL_APT_LOCK_TIMEOUT
#             seconds with status 75 and says why
#   other     a failure that is no lock: deps.sh fails at once, apt-get's
#             status and message passed on, without waiting
#   deps_lock_test.sh SOURCE_DIR
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
exit 1
FAKE
cat >"$work/bin/sudo" <<'FAKE'
#!/usr/bin/env bash
exec "$@"
FAKE
cat >"$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
calls=$(($(cat "$FAKE_DIR/calls" 2>/dev/null || echo 0) + 1))
echo "$calls" >"$FAKE_DIR/calls"
echo "$*" >>"$FAKE_DIR/args"
if [[ $FAKE_MODE == other ]]; then
    echo "E: Unable to locate package nosuch" >&2
    exit 100
fi
if [[ $FAKE_MODE == held ]] || ((calls <= 1)); then
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
    exit 100
fi
exit 0
FAKE
chmod +x "$work/bin/"*

run() {  # MODE TIMEOUT: deps.sh linux with the stand-ins; sets status, out
    rm -f "$work/calls" "$work/args"
    status=0
    out=$(PATH=$work/bin:$PATH FAKE_DIR=$work FAKE_MODE=$1 TAMSEL_APT_LOCK_TIMEOUT=$2 \
        bash "$source/scripts/deps.sh" linux 2>&1) || status=$?
}
fail() { echo "$1:"; echo "$out"; exit 1; }

run released 60
((status == 0)) || fail "released: status $status"
[[ $out == *"holds the package manager's lock; waiting up to 60 s"* ]] || fail "released: no word of the wait"
grep -q -- '-o DPkg::Lock::Timeout=[0-9]' "$work/args" || fail "released: apt-get was given no lock timeout"
(($(cat "$work/calls") == 3)) || fail "released: $(cat "$work/calls") calls of apt-get, not 3 (update twice, install)"

run held 3
((status == 75)) || fail "held: status $status, not 75"
[[ $out == *"stayed locked by another installation for 3 s"* ]] || fail "held: no reason given"

run other 60
((status == 100)) || fail "other: status $status, not apt-get's 100"
[[ $out == *"Unable to locate package nosuch"* ]] || fail "other: apt-get's message lost"
[[ $out != *waiting* ]] || fail "other: deps.sh waited for a lock"
(($(cat "$work/calls") == 2)) || fail "other: $(cat "$work/calls") calls, not 2 (update, install)"
echo "deps.sh waits for the lock, gives up with a reason, and fails at once otherwise"
